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

const STILL_CACHE_LIMIT = 300;
const stills = new Map<string, Promise<string>>();

/** The still picture of a skin as a PNG data URL, drawn once per address and model. */
export function stillPicture(url: string, model: SkinModel): Promise<string> {
  const key = `${model}|${url}`;
  const cached = stills.get(key);
  if (cached) return cached;
  const drawing = loadSkinImage(url).then((image) => drawStill(image, model));
  stills.set(key, drawing);
  // A failed drawing may succeed later (the address answers again): it is not kept.
  drawing.catch(() => stills.delete(key));
  if (stills.size > STILL_CACHE_LIMIT) stills.delete(stills.keys().next().value as string);
  return drawing;
}
