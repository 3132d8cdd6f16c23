// The skin texture as 64×64 RGBA bytes and the edits the tools make on it. Only texels inside a
// face are ever painted: bytes elsewhere (from an imported file) stay as they came.
import { faceAt, faces, mirrorOf, SIZE, type Face, type Model } from './layout';

export type Pixels = Uint8ClampedArray;
export type Rgba = readonly [number, number, number, number];

export const TRANSPARENT: Rgba = [0, 0, 0, 0];

export function emptyPixels(): Pixels {
  return new Uint8ClampedArray(SIZE * SIZE * 4);
}

export function getPixel(pixels: Pixels, x: number, y: number): Rgba {
  const at = (y * SIZE + x) * 4;
  return [pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]];
}

function setPixel(pixels: Pixels, x: number, y: number, color: Rgba): boolean {
  const at = (y * SIZE + x) * 4;
  if (pixels[at] === color[0] && pixels[at + 1] === color[1] && pixels[at + 2] === color[2] && pixels[at + 3] === color[3]) {
    return false;
  }
  pixels.set(color, at);
  return true;
}

const sameColor = (a: Rgba, b: Rgba) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];

export interface PaintOptions {
  model: Model;
  /** Each painted texel also paints its left-right counterpart. */
  mirror: boolean;
  /** Hat, jacket, sleeves and trousers are hidden, and then left alone. */
  outerHidden: boolean;
}

/** The face under (x, y) when the tools may paint there. */
export function paintableFace(x: number, y: number, options: PaintOptions): Face | null {
  const face = faceAt(options.model, x, y);
  if (!face || (options.outerHidden && face.layer === 'outer')) return null;
  return face;
}

/** Paints the texels (and their counterparts under mirror); true when a byte changed. */
export function paint(pixels: Pixels, points: Iterable<readonly [number, number]>, color: Rgba, options: PaintOptions): boolean {
  let changed = false;
  const put = (x: number, y: number) => {
    if (paintableFace(x, y, options)) changed = setPixel(pixels, x, y, color) || changed;
  };
  for (const [x, y] of points) {
    put(x, y);
    if (options.mirror) {
      const twin = mirrorOf(options.model, x, y);
      if (twin) put(twin[0], twin[1]);
    }
  }
  return changed;
}

/** The texels of a straight stroke from (x0, y0) to (x1, y1), both ends included. */
export function line(x0: number, y0: number, x1: number, y1: number): Array<[number, number]> {
  const points: Array<[number, number]> = [];
  const dx = Math.abs(x1 - x0);
  const dy = -Math.abs(y1 - y0);
  const sx = x0 < x1 ? 1 : -1;
  const sy = y0 < y1 ? 1 : -1;
  let err = dx + dy;
  let x = x0;
  let y = y0;
  for (;;) {
    points.push([x, y]);
    if (x === x1 && y === y1) return points;
    const e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

/** The texels a fill at (x, y) reaches: 4-connected, of equal RGBA, inside the clicked face. */
export function fillRegion(pixels: Pixels, x: number, y: number, options: PaintOptions): Array<[number, number]> {
  const face = paintableFace(x, y, options);
  if (!face) return [];
  const { rect } = face;
  const target = getPixel(pixels, x, y);
  const seen = new Set<number>();
  const region: Array<[number, number]> = [];
  const stack: Array<[number, number]> = [[x, y]];
  while (stack.length > 0) {
    const [px, py] = stack.pop()!;
    if (px < rect.x || py < rect.y || px >= rect.x + rect.w || py >= rect.y + rect.h) continue;
    const key = py * SIZE + px;
    if (seen.has(key)) continue;
    seen.add(key);
    if (!sameColor(getPixel(pixels, px, py), target)) continue;
    region.push([px, py]);
    stack.push([px + 1, py], [px - 1, py], [px, py + 1], [px, py - 1]);
  }
  return region;
}

export function fill(pixels: Pixels, x: number, y: number, color: Rgba, options: PaintOptions): boolean {
  return paint(pixels, fillRegion(pixels, x, y, options), color, options);
}

function forEachIn(x0: number, y0: number, x1: number, y1: number, visit: (x: number, y: number) => void) {
  for (let y = y0; y < y1; y += 1) for (let x = x0; x < x1; x += 1) visit(x, y);
}

/**
 * A 64×32 texture (old format) as a 64×64 one, the way the game reads it: the top half as it is,
 * the left arm and leg made from the right ones with each face flipped and the sides swapped,
 * the base layer opaque, and a hat with no see-through texel dropped.
 */
export function fromLegacy(legacy: Uint8ClampedArray): Pixels {
  const pixels = emptyPixels();
  pixels.set(legacy.subarray(0, SIZE * 32 * 4));
  const opaque = (x: number, y: number) => {
    pixels[(y * SIZE + x) * 4 + 3] = 255;
  };
  let hatSeeThrough = false;
  forEachIn(32, 0, 64, 16, (x, y) => {
    if (getPixel(pixels, x, y)[3] < 128) hatSeeThrough = true;
  });
  if (!hatSeeThrough) forEachIn(32, 0, 64, 16, (x, y) => pixels.set(TRANSPARENT, (y * SIZE + x) * 4));
  for (const face of faces('CLASSIC')) {
    if (face.layer !== 'inner' || (face.part !== 'rightArm' && face.part !== 'rightLeg')) continue;
    const { x, y, w, h } = face.rect;
    forEachIn(x, y, x + w, y + h, (px, py) => {
      const twin = mirrorOf('CLASSIC', px, py)!;
      pixels.set(getPixel(pixels, px, py), (twin[1] * SIZE + twin[0]) * 4);
    });
  }
  forEachIn(0, 0, 32, 16, opaque);
  forEachIn(0, 16, 64, 32, opaque);
  forEachIn(16, 48, 48, 64, opaque);
  return pixels;
}

const TEMPLATE_COLORS: Record<string, Rgba> = {
  head: [214, 170, 132, 255],
  body: [74, 140, 120, 255],
  rightArm: [214, 170, 132, 255],
  leftArm: [214, 170, 132, 255],
  rightLeg: [70, 82, 120, 255],
  leftLeg: [70, 82, 120, 255],
};

/** A plain first skin: one colour per body part, no outer layer. */
export function templatePixels(): Pixels {
  const pixels = emptyPixels();
  for (const face of faces('CLASSIC')) {
    if (face.layer !== 'inner') continue;
    const { x, y, w, h } = face.rect;
    forEachIn(x, y, x + w, y + h, (px, py) => pixels.set(TEMPLATE_COLORS[face.part], (py * SIZE + px) * 4));
  }
  // Eyes on the face, one texel each.
  pixels.set([40, 40, 60, 255], (12 * SIZE + 10) * 4);
  pixels.set([40, 40, 60, 255], (12 * SIZE + 13) * 4);
  return pixels;
}

export function hexToRgba(hex: string): Rgba {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  const value = m ? parseInt(m[1], 16) : 0;
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255, 255];
}

export function rgbToHex([r, g, b]: Rgba): string {
  return `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}
