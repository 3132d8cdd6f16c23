import { dataUrlBytes } from '../images';

// Friends' pictures decoded away from the page's frames and at the size of their box: drawn from
// an <img>, the engine decodes a 4096-pixel picture whole (64 MiB) on the page's thread to show it
// in a 240-pixel box, and keeps it while the page lives. The worker ends once idle, and with it
// whatever it held.
//
// Decoding follows the view: the picture asked last goes first, only a few are decoded at once,
// and a row that leaves drops its picture: out of the queue; under way, its answer is thrown away,
// and once no picture under way is wanted the worker is ended, as a decoding cannot be stopped.
// After a fast scroll the rows in view wait for none that only passed.

const IDLE_MS = 10000;
const AT_ONCE = 2;

interface Asker {
  resolve: (bitmap: ImageBitmap) => void;
  reject: (error: unknown) => void;
}

interface Job {
  dataUrl: string;
  width: number;
  height: number;
  askers: Set<Asker>;
  /** Set once the decoding began: tells the worker which one to abandon. */
  id?: number;
}

const undecodable = () => new Error('undecodable picture');

// Pictures asked and not yet answered, by data URL (no key made from it: a copy of megabytes):
// rows showing the same picture at the same size share its decoding.
const jobs = new Map<string, Job>();
// Those not begun, oldest asked first, and those under way.
const queue: Job[] = [];
const under = new Set<Job>();
let asked = 0;

let worker: Worker | null = null;
let idle: number | undefined;
const sent = new Map<number, (bitmap: ImageBitmap | null) => void>();

function endWorker() {
  worker?.terminate();
  worker = null;
  for (const answer of sent.values()) answer(null);
  sent.clear();
}

function startWorker(): Worker {
  const started = new Worker(new URL('./pictureWorker.ts', import.meta.url), { type: 'module' });
  started.onmessage = ({ data }: MessageEvent<{ id: number; bitmap?: ImageBitmap }>) => {
    const answer = sent.get(data.id);
    sent.delete(data.id);
    answer?.(data.bitmap ?? null);
  };
  started.onerror = () => endWorker();
  return started;
}

function decodeOnce(job: Job, id: number): Promise<ImageBitmap> {
  const { dataUrl, width, height } = job;
  if (typeof Worker === 'undefined') {
    return Promise.resolve(dataUrlBytes(dataUrl)).then((bytes) => {
      if (!bytes) throw undecodable();
      return createImageBitmap(new Blob([bytes]), { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' });
    });
  }
  window.clearTimeout(idle);
  worker ??= startWorker();
  const answer = new Promise<ImageBitmap>((resolve, reject) =>
    sent.set(id, (bitmap) => {
      if (sent.size === 0) idle = window.setTimeout(endWorker, IDLE_MS);
      if (bitmap) resolve(bitmap);
      else reject(undecodable());
    }),
  );
  worker.postMessage({ id, url: dataUrl, width, height });
  return answer;
}

function start(job: Job) {
  under.add(job);
  job.id = ++asked;
  decodeOnce(job, job.id)
    .then(
      (bitmap) => {
        if (job.askers.size === 0) {
          bitmap.close();
          return;
        }
        for (const { resolve } of job.askers) resolve(bitmap);
        // Drawn in the answer's own turn: its pixels are given back right after.
        window.setTimeout(() => bitmap.close(), 0);
      },
      (error: unknown) => {
        for (const { reject } of job.askers) reject(error);
      },
    )
    .finally(() => {
      job.askers.clear();
      under.delete(job);
      if (jobs.get(job.dataUrl) === job) jobs.delete(job.dataUrl);
      next();
    });
}

function next() {
  while (under.size < AT_ONCE && queue.length > 0) start(queue.pop()!);
}

function drop(job: Job, asker: Asker, reason: unknown) {
  if (!job.askers.delete(asker)) return;
  asker.reject(reason);
  if (job.askers.size > 0) return;
  if (jobs.get(job.dataUrl) === job) jobs.delete(job.dataUrl);
  const waiting = queue.indexOf(job);
  if (waiting >= 0) queue.splice(waiting, 1);
  else if ([...under].every((running) => running.askers.size === 0)) endWorker();
  else if (job.id !== undefined) worker?.postMessage({ drop: job.id });
}

/**
 * The picture of a data URL as a bitmap of `width` × `height`, to be drawn in the answer's own
 * turn: its pixels are given back right after. Rejects when the engine cannot decode it, and with
 * the signal's reason once `signal` aborts (its row left). Without workers (the page tests), the
 * engine decodes it here.
 */
export function decodePicture(dataUrl: string, width: number, height: number, signal?: AbortSignal): Promise<ImageBitmap> {
  if (signal?.aborted) return Promise.reject(signal.reason);
  let job = jobs.get(dataUrl);
  if (!job || job.width !== width || job.height !== height) {
    job = { dataUrl, width, height, askers: new Set() };
    jobs.set(dataUrl, job);
    queue.push(job);
  } else if (job.id === undefined) {
    // Asked again: the newest once more.
    queue.splice(queue.indexOf(job), 1);
    queue.push(job);
  }
  const shared = job;
  const answer = new Promise<ImageBitmap>((resolve, reject) => {
    const asker = { resolve, reject };
    shared.askers.add(asker);
    signal?.addEventListener('abort', () => drop(shared, asker, signal.reason), { once: true });
  });
  next();
  return answer;
}
