import { dataUrlBytes } from '../images';

// Friends' pictures decoded away from the page's frames and at the size of their box: drawn from
// an <img>, the engine decodes a 4096-pixel picture whole (64 MiB) on the page's thread to show it
// in a 240-pixel box, and keeps it while the page lives. The worker ends once idle, and with it
// whatever it held.

const IDLE_MS = 10000;

interface Waiting {
  resolve: (bitmap: ImageBitmap) => void;
  reject: (error: Error) => void;
}

let worker: Worker | null = null;
let idle: number | undefined;
let asked = 0;
const waiting = new Map<number, Waiting>();

const undecodable = () => new Error('undecodable picture');

function endWorker() {
  worker?.terminate();
  worker = null;
  for (const { reject } of waiting.values()) reject(undecodable());
  waiting.clear();
}

function startWorker(): Worker {
  const started = new Worker(new URL('./pictureWorker.ts', import.meta.url), { type: 'module' });
  started.onmessage = ({ data }: MessageEvent<{ id: number; bitmap?: ImageBitmap }>) => {
    const answer = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.bitmap) answer?.resolve(data.bitmap);
    else answer?.reject(undecodable());
    if (waiting.size === 0) idle = window.setTimeout(endWorker, IDLE_MS);
  };
  started.onerror = () => endWorker();
  return started;
}

function decodeOnce(dataUrl: string, width: number, height: number): Promise<ImageBitmap> {
  if (typeof Worker === 'undefined') {
    return Promise.resolve(dataUrlBytes(dataUrl)).then((bytes) => {
      if (!bytes) throw undecodable();
      return createImageBitmap(new Blob([bytes]), { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' });
    });
  }
  window.clearTimeout(idle);
  worker ??= startWorker();
  const id = ++asked;
  const answer = new Promise<ImageBitmap>((resolve, reject) => waiting.set(id, { resolve, reject }));
  worker.postMessage({ id, url: dataUrl, width, height });
  return answer;
}

// Decodings under way, by data URL: a row the list draws again meanwhile waits for the same one.
const underWay = new Map<string, { width: number; height: number; answer: Promise<ImageBitmap> }>();

/**
 * The picture of a data URL as a bitmap of `width` × `height`, to be drawn in the answer's own
 * turn: its pixels are given back right after. Rejects when the engine cannot decode it. Without
 * workers (the page tests), the engine decodes it here.
 */
export function decodePicture(dataUrl: string, width: number, height: number): Promise<ImageBitmap> {
  const known = underWay.get(dataUrl);
  if (known && known.width === width && known.height === height) return known.answer;
  const answer = decodeOnce(dataUrl, width, height);
  underWay.set(dataUrl, { width, height, answer });
  const done = () => {
    if (underWay.get(dataUrl)?.answer === answer) underWay.delete(dataUrl);
  };
  answer.then(
    (bitmap) => {
      done();
      window.setTimeout(() => bitmap.close(), 0);
    },
    done,
  );
  return answer;
}
