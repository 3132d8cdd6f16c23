// The editor's work in page storage, restored at load. Its key is the editor's own, outside the
// launcher's "pellux" keys; the texture is kept as raw RGBA so that nothing is lost.
import type { Model } from './layout';
import { emptyPixels, type Pixels } from './texture';

export const WORK_KEY = 'skin-studio-editor';

export interface Work {
  pixels: Pixels;
  model: Model;
}

function toBase64(bytes: Uint8ClampedArray): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x2000) text += String.fromCharCode(...bytes.subarray(i, i + 0x2000));
  return btoa(text);
}

/** The stored work, or null when there is none or it cannot be read. */
export function loadWork(): Work | null {
  try {
    const value: unknown = JSON.parse(window.localStorage.getItem(WORK_KEY) ?? 'null');
    if (!value || typeof value !== 'object') return null;
    const { model, pixels } = value as Record<string, unknown>;
    if (typeof pixels !== 'string') return null;
    const raw = atob(pixels);
    const out = emptyPixels();
    if (raw.length !== out.length) return null;
    for (let i = 0; i < raw.length; i += 1) out[i] = raw.charCodeAt(i);
    return { pixels: out, model: model === 'SLIM' ? 'SLIM' : 'CLASSIC' };
  } catch {
    return null;
  }
}

/** Keeps the work; false when the storage refused it (full). */
export function saveWork(work: Work): boolean {
  try {
    window.localStorage.setItem(WORK_KEY, JSON.stringify({ version: 1, model: work.model, pixels: toBase64(work.pixels) }));
    return true;
  } catch {
    return false;
  }
}
