// Live 3D viewers cost one WebGL context each, and WebKit drops the oldest context past about 16.
// Still pictures (drawn off the page by a parked viewer, cached per address and model) stand in for
// every view that takes no pointer, and compact live viewers share a budget of eight.
import { drawStill, loadSkinImage, type SkinModel } from './viewerEngine';

export const MAX_LIVE_COMPACT = 8;

let liveCount = 0;
const waiting: Array<() => void> = [];

/**
 * Asks for one compact live viewer: `granted` runs now or once another one is released. The
 * returned function releases the slot, or leaves the queue when it was not granted yet.
 */
export function requestLiveSlot(granted: () => void): () => void {
  let state: 'waiting' | 'held' | 'done' = 'waiting';
  const grant = () => {
    state = 'held';
    liveCount += 1;
    granted();
  };
  if (liveCount < MAX_LIVE_COMPACT) grant();
  else waiting.push(grant);
  return () => {
    if (state === 'held') {
      liveCount -= 1;
      waiting.shift()?.();
    } else if (state === 'waiting') {
      const at = waiting.indexOf(grant);
      if (at >= 0) waiting.splice(at, 1);
    }
    state = 'done';
  };
}

// The cache outlives the pages, so it is bounded by count and by text: its keys hold whole skin
// addresses, and a library entry's address is its image as a data URL (an HD skin's runs to
// hundreds of kilobytes).
const STILL_CACHE_LIMIT = 300;
const STILL_CACHE_CHARS = 8 * 1024 * 1024;
const stills = new Map<string, { drawing: Promise<string>; chars: number }>();
let cachedChars = 0;

function forget(key: string): void {
  const entry = stills.get(key);
  if (!entry) return;
  cachedChars -= entry.chars;
  stills.delete(key);
}

/** The still picture of a skin as a PNG data URL, drawn once per address and model. */
export function stillPicture(url: string, model: SkinModel): Promise<string> {
  const key = `${model}|${url}`;
  const cached = stills.get(key);
  if (cached) {
    // Most recently used last: the oldest go first.
    stills.delete(key);
    stills.set(key, cached);
    return cached.drawing;
  }
  const drawing = loadSkinImage(url).then((image) => drawStill(image, model));
  const entry = { drawing, chars: key.length };
  stills.set(key, entry);
  cachedChars += entry.chars;
  drawing.then(
    (picture) => {
      if (stills.get(key) !== entry) return;
      entry.chars += picture.length;
      cachedChars += picture.length;
      trim(key);
    },
    // A failed drawing may succeed later (the address answers again): it is not kept.
    () => {
      if (stills.get(key) === entry) forget(key);
    },
  );
  trim(key);
  return drawing;
}

/** Drops the oldest pictures past either bound; the one just asked for stays. */
function trim(keep: string): void {
  for (const key of stills.keys()) {
    if (stills.size <= STILL_CACHE_LIMIT && cachedChars <= STILL_CACHE_CHARS) return;
    if (key !== keep) forget(key);
  }
}
