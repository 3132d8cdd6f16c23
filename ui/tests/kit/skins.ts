// Stand-ins for what jsdom lacks on the skins pages: the 3D viewer engine (recording creations,
// loads and disposals), image decoding (read from the PNG header), IntersectionObserver and the
// reduced-motion query.
import { afterEach, beforeEach, vi } from 'vitest';
import type * as Engine from '../../src/skins/viewerEngine';
import { deferred, type Deferred } from './fakeLauncher';

export interface FakeViewer {
  size: Engine.ViewerSize;
  animations: Array<number | null>;
  loads: Array<{ url: string; model: Engine.SkinModel }>;
  disposed: boolean;
}

export const viewers: FakeViewer[] = [];
export const stills: string[] = [];
/** Addresses whose image load stays open until the test settles it. */
export const heldLoads = new Map<string, Deferred[]>();
export const failingUrls = new Set<string>();
let holding = false;

export function resetViewers(hold = false): void {
  viewers.length = 0;
  stills.length = 0;
  heldLoads.clear();
  failingUrls.clear();
  holding = hold;
}

export const liveViewers = () => viewers.filter((v) => !v.disposed);

export const engineModule: typeof Engine = {
  FULL_SIZE: { width: 390, height: 430, zoom: 0.82 },
  COMPACT_SIZE: { width: 220, height: 260, zoom: 0.72 },
  IDLE_SPEED: 0.55,
  createViewer: (_canvas, size, speed) => {
    const viewer: FakeViewer = { size, animations: [speed], loads: [], disposed: false };
    viewers.push(viewer);
    return {
      loadSkin: (image, model) => viewer.loads.push({ url: image.src, model }),
      setAnimation: (next) => viewer.animations.push(next),
      dispose: () => {
        viewer.disposed = true;
      },
    };
  },
  loadSkinImage: (url) => {
    if (failingUrls.has(url)) return Promise.reject(new Error('load failed'));
    const image = { src: url } as HTMLImageElement;
    if (!holding) return Promise.resolve(image);
    const d = deferred();
    heldLoads.set(url, [...(heldLoads.get(url) ?? []), d]);
    return d.promise.then(() => image);
  },
  drawStill: (image, model) => {
    stills.push(image.src);
    return `data:image/png;base64,still-${model}-${stills.length}`;
  },
};

// ---------- PNG data and image decoding ----------

const PNG_END = [0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82];

/**
 * A PNG's signature and header chunk for a width and height, then its end chunk; `tag` makes two
 * images differ.
 */
export function pngBytes(width: number, height: number, tag = ''): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(33 + tag.length + PNG_END.length);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes.set([8, 6, 0, 0, 0], 24);
  for (let i = 0; i < tag.length; i += 1) bytes[33 + i] = tag.charCodeAt(i);
  bytes.set(PNG_END, 33 + tag.length);
  return bytes;
}

export function pngDataUrl(width: number, height: number, tag = ''): string {
  return `data:image/png;base64,${btoa(String.fromCharCode(...pngBytes(width, height, tag)))}`;
}

export function pngFile(name: string, width: number, height: number): File {
  return new File([pngBytes(width, height)], name, { type: 'image/png' });
}

/** Images decode from the PNG header of a data URL; anything else fails. */
class HeaderImage {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  naturalWidth = 0;
  naturalHeight = 0;
  crossOrigin: string | null = null;
  private source = '';

  get src() {
    return this.source;
  }

  set src(url: string) {
    this.source = url;
    const comma = url.indexOf(',');
    let bytes = '';
    try {
      bytes = url.startsWith('data:') && url.slice(0, comma).endsWith(';base64') ? atob(url.slice(comma + 1)) : '';
    } catch {
      bytes = '';
    }
    const ok = bytes.length >= 24 && bytes.startsWith('\x89PNG');
    if (ok) {
      const at = (i: number) => bytes.charCodeAt(i);
      this.naturalWidth = ((at(16) << 24) | (at(17) << 16) | (at(18) << 8) | at(19)) >>> 0;
      this.naturalHeight = ((at(20) << 24) | (at(21) << 16) | (at(22) << 8) | at(23)) >>> 0;
    }
    void Promise.resolve().then(() => (ok ? this.onload?.() : this.onerror?.()));
  }
}

// ---------- IntersectionObserver and reduced motion ----------

interface Observed {
  callback: IntersectionObserverCallback;
  targets: Element[];
  observer: IntersectionObserver;
}

const observed: Observed[] = [];

class FakeIntersectionObserver {
  private readonly record: Observed;
  constructor(callback: IntersectionObserverCallback) {
    this.record = { callback, targets: [], observer: this as unknown as IntersectionObserver };
    observed.push(this.record);
  }
  observe(target: Element) {
    this.record.targets.push(target);
  }
  unobserve(target: Element) {
    this.record.targets = this.record.targets.filter((t) => t !== target);
  }
  disconnect() {
    this.record.targets = [];
  }
  takeRecords() {
    return [];
  }
}

/** Tells the observers of `targets` (every observed element by default) whether they are in view. */
export function setInView(inView: boolean, targets?: Element[]): void {
  for (const record of observed) {
    const hit = record.targets.filter((t) => !targets || targets.includes(t));
    if (hit.length === 0) continue;
    record.callback(
      hit.map((target) => ({ target, isIntersecting: inView }) as IntersectionObserverEntry),
      record.observer,
    );
  }
}

let reduced = false;
const motionListeners = new Set<() => void>();

/** Changes the desktop's reduced-motion answer; views that follow it hear of the change. */
export function setReducedMotion(value: boolean): void {
  reduced = value;
  for (const listener of [...motionListeners]) listener();
}

/** Installs the stand-ins for one test; `reducedMotion` is the query's first answer. */
export function installSkinStubs({ reducedMotion = false } = {}): void {
  observed.length = 0;
  reduced = reducedMotion;
  motionListeners.clear();
  vi.stubGlobal('Image', HeaderImage);
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
  vi.stubGlobal('matchMedia', (query: string) => ({
    get matches() {
      return query.includes('prefers-reduced-motion') && reduced;
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => motionListeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => motionListeners.delete(listener),
  }));
}

/** Registers, for every test of the file, the stand-ins and a fresh viewer list, and the globals' restore. */
export function useSkinStubsPerTest(): void {
  beforeEach(() => {
    installSkinStubs();
    resetViewers();
  });
  afterEach(() => vi.unstubAllGlobals());
}
