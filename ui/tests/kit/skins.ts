// Stand-ins for what jsdom lacks on the skins pages: the 3D viewer engine (recording creations,
// loads and disposals), image decoding (read from the PNG header), IntersectionObserver and the
// reduced-motion query.
import { crc32, deflateSync, inflateSync } from 'node:zlib';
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
  STUDIO_SIZE: { width: 240, height: 300, zoom: 0.85 },
  lendViewer: (host, size, speed) => {
    const viewer: FakeViewer = { size, animations: [speed], loads: [], disposed: false };
    viewers.push(viewer);
    const canvas = host.ownerDocument.createElement('canvas');
    host.appendChild(canvas);
    return {
      canvas,
      showPixels: (_pixels, width, height, slim) =>
        viewer.loads.push({ url: `pixels ${width}x${height}`, model: slim ? 'slim' : 'default' }),
      setMotion: (next) => viewer.animations.push(next),
      dispose: () => {
        viewer.disposed = true;
        canvas.remove();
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

function joined(parts: Uint8Array[]): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((at, part) => {
    bytes.set(part, at);
    return at + part.length;
  }, 0);
  return bytes;
}

/** A PNG chunk of that type and body, with its CRC. */
export function pngChunk(type: string, body: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; i += 1) out[4 + i] = type.charCodeAt(i);
  out.set(body, 8);
  view.setUint32(8 + body.length, crc32(out.subarray(4, 8 + body.length)));
  return out;
}

/**
 * A whole RGBA PNG of a width and height (every pixel clear); `tag` (a text chunk) makes two images
 * differ.
 */
export function pngBytes(width: number, height: number, tag = ''): Uint8Array<ArrayBuffer> {
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([8, 6, 0, 0, 0], 8);
  const parts = [
    new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    ...(tag ? [pngChunk('tEXt', Uint8Array.from(`Comment\0${tag}`, (c) => c.charCodeAt(0)))] : []),
    pngChunk('IDAT', deflateSync(new Uint8Array(height * (1 + width * 4)))),
    pngChunk('IEND', new Uint8Array(0)),
  ];
  return joined(parts);
}

/** A whole 1×1 PNG of exactly `size` bytes, padded by a private ancillary chunk. */
export function pngOfSize(size: number): Uint8Array<ArrayBuffer> {
  const small = pngBytes(1, 1);
  const end = small.length - 12;
  return joined([small.subarray(0, end), pngChunk('prVt', new Uint8Array(size - small.length - 12)), small.subarray(end)]);
}

/**
 * A PNG of a few hundred bytes whose header announces `width` × `height`: its image data is that of
 * a 1 × 1 picture, so it is cut far before its end chunk.
 */
export function lyingPngBytes(width: number, height: number): Uint8Array<ArrayBuffer> {
  const small = pngBytes(1, 1);
  const header = small.slice(16, 29);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  return joined([small.subarray(0, 8), pngChunk('IHDR', header), small.subarray(33)]);
}

/** A PNG that still ends with its end chunk, but whose image data stops halfway. */
export function cutPngBytes(width: number, height: number): Uint8Array<ArrayBuffer> {
  const whole = pngBytes(width, height);
  const view = new DataView(whole.buffer);
  const idat = 33;
  const length = view.getUint32(idat);
  const data = whole.subarray(idat + 8, idat + 8 + Math.floor(length / 2));
  return joined([whole.subarray(0, idat), pngChunk('IDAT', data), whole.subarray(idat + 12 + length)]);
}

export const dataUrlOf = (bytes: Uint8Array) => `data:image/png;base64,${btoa(String.fromCharCode(...bytes))}`;

export function pngDataUrl(width: number, height: number, tag = ''): string {
  return dataUrlOf(pngBytes(width, height, tag));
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

/**
 * zlib inflation within the same task: Node's own stream answers from its thread pool, which the
 * fake clock of the page tests does not wait for. A cut stream fails as it does in the page.
 */
export class SameTaskInflation extends TransformStream<Uint8Array, Uint8Array> {
  constructor(format: string) {
    if (format !== 'deflate') throw new TypeError(`format ${format}`);
    const parts: Uint8Array[] = [];
    super({
      transform: (part) => {
        parts.push(part);
      },
      flush: (controller) => {
        controller.enqueue(new Uint8Array(inflateSync(joined(parts))));
      },
    });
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
  vi.stubGlobal('DecompressionStream', SameTaskInflation);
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
