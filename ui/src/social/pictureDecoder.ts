import type { ImageSize } from '../images';
import { readPicture } from './pictureReading';

// Friends' pictures read and decoded away from the page's frames and at the size of their box:
// drawn from an <img>, the engine decodes a 4096-pixel picture whole (64 MiB) on the page's thread
// to show it in a 240-pixel box, and keeps it while the page lives; and their bytes, handed to the
// page as text, stayed in the web process long after the player left. Workers read the bytes from
// the core's address and end once idle, and with them whatever they held.
//
// Decoding follows the view: the picture asked last goes first (the newest asked by a row the
// player sees before any other), a few are decoded at once, each by a worker of its own (a worker
// decodes one after another: three pictures in view would wait for each other), and a row that
// leaves drops its picture: out of the queue, or, under way, its worker skips its decoding when not
// begun and its answer is given back unseen. After a fast scroll the rows in view wait for none that
// only passed. Workers are kept for the next picture rather than ended at each drop: each new one
// left memory behind in the web process.

const IDLE_MS = 10000;
const AT_ONCE = 3;

interface Asker {
  resolve: (bitmap: ImageBitmap) => void;
  reject: (error: unknown) => void;
  onBox?: (box: ImageSize) => void;
  inView?: () => boolean;
}

interface Job {
  address: string;
  ratio: number;
  askers: Set<Asker>;
  /** Once its header is read. */
  box?: ImageSize;
  /** Once begun: drops it, answering whether its place is free at once. */
  stop?: () => boolean;
}

type Run = (job: Job, onBox: (box: ImageSize) => void, onDone: (bitmap: ImageBitmap | null) => void) => () => boolean;

const undecodable = () => new Error('undecodable picture');

// Pictures asked and not yet answered, by address: rows showing the same picture at the same
// size share it.
const jobs = new Map<string, Job>();
// Those not begun, oldest asked first, and those under way.
const queue: Job[] = [];
const under = new Set<Job>();

// Workers without a picture, each ending after a while.
const resting: { worker: Worker; timer: number }[] = [];
let asked = 0;

function takeWorker(): Worker {
  const rested = resting.pop();
  if (!rested) return new Worker(new URL('./pictureWorker.ts', import.meta.url), { type: 'module' });
  window.clearTimeout(rested.timer);
  return rested.worker;
}

function rest(worker: Worker) {
  const rested = {
    worker,
    timer: window.setTimeout(() => {
      resting.splice(resting.indexOf(rested), 1);
      worker.terminate();
    }, IDLE_MS),
  };
  resting.push(rested);
}

const inWorker: Run = (job, onBox, onDone) => {
  const worker = takeWorker();
  const id = ++asked;
  worker.onmessage = ({ data }: MessageEvent<{ id: number; box?: ImageSize; bitmap?: ImageBitmap }>) => {
    if (data.id !== id) return;
    if (data.box) return onBox(data.box);
    worker.onmessage = worker.onerror = null;
    rest(worker);
    onDone(data.bitmap ?? null);
  };
  worker.onerror = () => {
    worker.onmessage = worker.onerror = null;
    worker.terminate();
    onDone(null);
  };
  worker.postMessage({ id, address: job.address, ratio: job.ratio });
  return () => {
    worker.postMessage({ drop: id });
    return false;
  };
};

// Without workers (the page tests), the page reads and decodes it itself.
const inPage: Run = (job, onBox, onDone) => {
  let stopped = false;
  readPicture(job.address, job.ratio, (box) => stopped || onBox(box), () => !stopped).then(
    (bitmap) => {
      if (stopped) bitmap.close();
      onDone(stopped ? null : bitmap);
    },
    () => onDone(null),
  );
  return () => {
    stopped = true;
    return false;
  };
};

function forget(job: Job) {
  if (jobs.get(job.address) === job) jobs.delete(job.address);
}

function start(job: Job) {
  under.add(job);
  const run = typeof Worker === 'undefined' ? inPage : inWorker;
  job.stop = run(
    job,
    (box) => {
      job.box = box;
      for (const { onBox } of job.askers) onBox?.(box);
    },
    (bitmap) => {
      under.delete(job);
      forget(job);
      const askers = [...job.askers];
      job.askers.clear();
      if (bitmap) {
        for (const { resolve } of askers) resolve(bitmap);
        // Drawn in the answer's own turn: its pixels are given back right after.
        window.setTimeout(() => bitmap.close(), 0);
      } else {
        for (const { reject } of askers) reject(undecodable());
      }
      next();
    },
  );
}

// The newest asked by a row in view, else the newest: rows drawn past the view's edges (the
// list draws a little more than it shows) wait for those the player sees.
function pick(): Job {
  for (let i = queue.length - 1; i >= 0; i--) {
    if ([...queue[i].askers].some(({ inView }) => inView?.())) return queue.splice(i, 1)[0];
  }
  return queue.pop()!;
}

function next() {
  while (under.size < AT_ONCE && queue.length > 0) start(pick());
}

function drop(job: Job, asker: Asker, reason: unknown) {
  if (!job.askers.delete(asker)) return;
  asker.reject(reason);
  if (job.askers.size > 0) return;
  forget(job);
  const waiting = queue.indexOf(job);
  if (waiting >= 0) {
    queue.splice(waiting, 1);
  } else if (under.has(job) && job.stop?.()) {
    under.delete(job);
    next();
  }
}

/**
 * The picture at `address` (the core's, or any the engine fetches) as a bitmap of its box's pixels
 * on a screen of `ratio`, to be drawn in the answer's own turn: its pixels are given back right
 * after. `onBox` hears the box as soon as the picture's header is read; while `inView` answers
 * true, the picture goes before those whose rows are out of view. Rejects when the picture
 * does not come or does not decode, and with the signal's reason once `signal` aborts (its row left).
 */
export function decodePicture(
  address: string,
  ratio: number,
  signal?: AbortSignal,
  onBox?: (box: ImageSize) => void,
  inView?: () => boolean,
): Promise<ImageBitmap> {
  if (signal?.aborted) return Promise.reject(signal.reason);
  let job = jobs.get(address);
  if (!job || job.ratio !== ratio) {
    job = { address, ratio, askers: new Set() };
    jobs.set(address, job);
    queue.push(job);
  } else if (!under.has(job)) {
    // Asked again: the newest once more.
    queue.splice(queue.indexOf(job), 1);
    queue.push(job);
  }
  const shared = job;
  const answer = new Promise<ImageBitmap>((resolve, reject) => {
    const asker = { resolve, reject, onBox, inView };
    shared.askers.add(asker);
    if (shared.box) onBox?.(shared.box);
    signal?.addEventListener('abort', () => drop(shared, asker, signal.reason), { once: true });
  });
  next();
  return answer;
}
