// Whether an image the page takes is whole and small enough to draw, judged by its bytes: a file's
// name and the type it declares say nothing of what it holds, WebKit draws a cut picture as far as
// it got, and it decodes a picture whole whatever size it is shown at.

export type ImageFormat = 'png' | 'jpeg' | 'webp';

/** The bytes a data URL holds, or null when it is no data URL or its Base64 does not decode. */
export function dataUrlBytes(dataUrl: string): Uint8Array<ArrayBuffer> | null {
  const comma = dataUrl.indexOf(',');
  if (!dataUrl.startsWith('data:') || comma < 0) return null;
  const body = dataUrl.slice(comma + 1);
  let text: string;
  try {
    text = /;base64$/i.test(dataUrl.slice(0, comma)) ? atob(body) : decodeURIComponent(body);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** A file's bytes. */
export function readBytes(file: Blob): Promise<Uint8Array<ArrayBuffer>> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('lecture impossible'));
    reader.readAsArrayBuffer(file);
  });
}

const startsWith = (bytes: Uint8Array, at: number, ascii: string) =>
  bytes.length >= at + ascii.length && [...ascii].every((c, i) => bytes[at + i] === c.charCodeAt(0));

/** The format the bytes are in, by their signature; null for any other. */
export function imageFormat(bytes: Uint8Array): ImageFormat | null {
  if (startsWith(bytes, 0, '\x89PNG\r\n\x1a\n')) return 'png';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpeg';
  if (startsWith(bytes, 0, 'RIFF') && startsWith(bytes, 8, 'WEBP')) return 'webp';
  return null;
}

export interface ImageSize {
  width: number;
  height: number;
}

// The largest picture the launcher decodes (the core holds the same bounds): every screen capture
// up to 5K stays under it, and a small file announcing more would take a gigabyte to draw.
export const MAX_IMAGE_SIDE = 8192;
export const MAX_IMAGE_PIXELS = 16 * 1024 * 1024;
/** Shown instead of a picture past those bounds. */
export const IMAGE_TOO_LARGE = 'Image trop grande pour être affichée.';

const u16be = (bytes: Uint8Array, at: number) => (bytes[at] << 8) | bytes[at + 1];
const u32be = (bytes: Uint8Array, at: number) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
const u24le = (bytes: Uint8Array, at: number) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
const sized = (width: number, height: number): ImageSize | null => (width > 0 && height > 0 ? { width, height } : null);

// A PNG's first chunk is its header.
function pngSize(bytes: Uint8Array): ImageSize | null {
  if (bytes.length < 24 || !startsWith(bytes, 12, 'IHDR')) return null;
  return sized(u32be(bytes, 16), u32be(bytes, 20));
}

// EXIF orientation: 1 as stored; 2 to 4 mirrored or turned half way; 5 to 8 a quarter turn, so
// shown with width and height swapped.
export type Orientation = 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;

export interface ImageHeader extends ImageSize {
  orientation: Orientation;
}

const EXIF_ORIENTATION_TAG = 0x0112;
const EXIF_SHORT = 3;

/**
 * The orientation a TIFF block's first directory tells (its entry of one short), or null when it
 * tells none. Every offset is held inside the block and the entries read are those that fit.
 */
function tiffOrientation(tiff: Uint8Array): Orientation | null {
  if (tiff.length < 8) return null;
  const little = tiff[0] === 0x49 && tiff[1] === 0x49;
  if (!little && !(tiff[0] === 0x4d && tiff[1] === 0x4d)) return null;
  const view = new DataView(tiff.buffer, tiff.byteOffset, tiff.byteLength);
  if (view.getUint16(2, little) !== 42) return null;
  const directory = view.getUint32(4, little);
  if (directory > tiff.length - 2) return null;
  const entries = view.getUint16(directory, little);
  for (let i = 0, at = directory + 2; i < entries && at + 12 <= tiff.length; i += 1, at += 12) {
    const tag = view.getUint16(at, little);
    if (tag !== EXIF_ORIENTATION_TAG || view.getUint16(at + 2, little) !== EXIF_SHORT || view.getUint32(at + 4, little) !== 1) continue;
    // A value out of range reads as stored, and ends the search, as in the engine.
    const value = view.getUint16(at + 8, little);
    return value >= 1 && value <= 8 ? (value as Orientation) : 1;
  }
  return null;
}

// A JPEG's APP1 body: "Exif", a zero, a fill byte, then the TIFF block.
const exifSegmentOrientation = (body: Uint8Array) => (startsWith(body, 0, 'Exif\0') ? tiffOrientation(body.subarray(6)) : null);

// A JPEG's segments up to its first scan: the frame header holds the height then the width, and
// the first Exif segment that tells an orientation gives it, as the engine reads them.
function jpegHeader(bytes: Uint8Array): ImageHeader | null {
  let size: ImageSize | null = null;
  let orientation: Orientation | null = null;
  let at = 2;
  while (at < bytes.length) {
    if (bytes[at] !== 0xff) break;
    while (at < bytes.length && bytes[at] === 0xff) at += 1;
    if (at >= bytes.length) break;
    const marker = bytes[at];
    at += 1;
    if (standalone(marker)) continue;
    if (marker === 0xd8 || marker === 0xd9 || marker === 0xda || marker === 0x00 || at + 2 > bytes.length) break;
    const length = u16be(bytes, at);
    if (length < 2) break;
    if (startOfFrame(marker) && !size) {
      if (length < 7 || at + 7 > bytes.length) return null;
      size = sized(u16be(bytes, at + 5), u16be(bytes, at + 3));
      if (!size) return null;
    }
    if (marker === 0xe1 && orientation === null) orientation = exifSegmentOrientation(bytes.subarray(at + 2, Math.min(bytes.length, at + length)));
    at += length;
  }
  return size && { ...size, orientation: orientation ?? 1 };
}

// A WebP's first chunk: lossy, lossless, or the extended header with the canvas size.
function webpSize(bytes: Uint8Array): ImageSize | null {
  if (startsWith(bytes, 12, 'VP8L')) {
    if (bytes.length < 25 || bytes[20] !== 0x2f) return null;
    const bits = u32le(bytes, 21);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (bytes.length < 30) return null;
  if (startsWith(bytes, 12, 'VP8 ')) {
    if (bytes[23] !== 0x9d || bytes[24] !== 0x01 || bytes[25] !== 0x2a) return null;
    return sized((bytes[26] | (bytes[27] << 8)) & 0x3fff, (bytes[28] | (bytes[29] << 8)) & 0x3fff);
  }
  if (startsWith(bytes, 12, 'VP8X')) return { width: u24le(bytes, 24) + 1, height: u24le(bytes, 27) + 1 };
  return null;
}

/**
 * The size a PNG, JPEG or WebP header announces, read before anything decodes the picture; null
 * for other bytes, a header cut before its size, or a zero side.
 */
export function imageSize(bytes: Uint8Array): ImageSize | null {
  const header = imageHeader(bytes);
  return header && { width: header.width, height: header.height };
}

/** The size a header announces and the orientation the engine shows the picture in. */
export function imageHeader(bytes: Uint8Array): ImageHeader | null {
  const format = imageFormat(bytes);
  if (format === 'jpeg') return jpegHeader(bytes);
  const size = format === 'png' ? pngSize(bytes) : format === 'webp' ? webpSize(bytes) : null;
  return size && { ...size, orientation: 1 };
}

/** The size the picture is shown at: a quarter turn swaps its sides. */
export const shownSize = ({ width, height, orientation }: ImageHeader): ImageSize =>
  orientation >= 5 ? { width: height, height: width } : { width, height };

export const withinImageBounds = ({ width, height }: ImageSize) =>
  width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE && width * height <= MAX_IMAGE_PIXELS;

// Samples per pixel of each PNG colour type.
const PNG_SAMPLES: Record<number, number> = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
// Adam7's passes: first column, first row, column step, row step.
const ADAM7 = [
  [0, 0, 8, 8],
  [4, 0, 8, 8],
  [0, 4, 4, 8],
  [2, 0, 4, 4],
  [0, 2, 2, 4],
  [1, 0, 2, 2],
  [0, 1, 1, 2],
] as const;

/** Bytes of filtered scanlines that an image of that header holds once inflated. */
function scanlineBytes(width: number, height: number, bitsPerPixel: number, interlaced: boolean): number {
  const rows = (w: number, h: number) => (w === 0 || h === 0 ? 0 : h * (1 + Math.ceil((w * bitsPerPixel) / 8)));
  if (!interlaced) return rows(width, height);
  return ADAM7.reduce(
    (sum, [x, y, dx, dy]) => sum + rows(Math.ceil(Math.max(0, width - x) / dx), Math.ceil(Math.max(0, height - y) / dy)),
    0,
  );
}

/** How many bytes the zlib stream inflates to, reading no further than `enough`; throws when it is cut. */
async function inflatedLength(data: Uint8Array<ArrayBuffer>, enough: number): Promise<number> {
  const source = new ReadableStream<Uint8Array<ArrayBuffer>>({
    start(controller) {
      controller.enqueue(data);
      controller.close();
    },
  });
  const reader = source.pipeThrough(new DecompressionStream('deflate')).getReader();
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return total;
    total += value.length;
    if (total >= enough) {
      void reader.cancel().catch(() => {});
      return total;
    }
  }
}

/**
 * Whether the bytes are a whole PNG: its chunks end with the end chunk, and its image data
 * inflates to every scanline its header announces. WebKit draws a cut PNG as far as it got (the
 * rest black or clear), so its decoder alone does not tell.
 */
async function isWholePng(bytes: Uint8Array<ArrayBuffer>): Promise<boolean> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const data: Uint8Array[] = [];
  let header: { width: number; height: number; bits: number; interlaced: boolean } | null = null;
  let at = 8;
  let ended = false;
  while (!ended) {
    if (at + 12 > bytes.length) return false;
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (length > bytes.length - at - 12) return false;
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR' && length >= 13) {
      const samples = PNG_SAMPLES[body[9]];
      if (!samples) return false;
      header = { width: view.getUint32(at + 8), height: view.getUint32(at + 12), bits: samples * body[8], interlaced: body[12] === 1 };
    } else if (type === 'IDAT') {
      data.push(body);
    }
    ended = type === 'IEND';
    at += 12 + length;
  }
  // Nothing may follow the end chunk.
  if (!header || at !== bytes.length || data.length === 0) return false;
  const needed = scanlineBytes(header.width, header.height, header.bits, header.interlaced);
  const joined = new Uint8Array(data.reduce((sum, part) => sum + part.length, 0));
  data.reduce((offset, part) => {
    joined.set(part, offset);
    return offset + part.length;
  }, 0);
  try {
    return (await inflatedLength(joined, needed)) >= needed;
  } catch {
    return false;
  }
}

// Markers that stand alone, without a length: TEM and the restart markers.
const standalone = (marker: number) => marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7);
// Start-of-frame markers: C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
const startOfFrame = (marker: number) => marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;

/**
 * Whether the bytes are a whole JPEG: from its start marker, every segment fits, the scans'
 * coded data runs to a marker, and the end marker comes after a frame and a scan. Bytes after the
 * end marker are left alone, as decoders do (some cameras append their own).
 */
export function isWholeJpeg(bytes: Uint8Array): boolean {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return false;
  let at = 2;
  let frame = false;
  let scan = false;
  while (at < bytes.length) {
    if (bytes[at] !== 0xff) return false;
    // Fill bytes may stand before a marker.
    while (at < bytes.length && bytes[at] === 0xff) at += 1;
    if (at >= bytes.length) return false;
    const marker = bytes[at];
    at += 1;
    if (marker === 0xd9) return frame && scan;
    if (marker === 0xd8 || marker === 0x00) return false;
    if (standalone(marker)) continue;
    if (at + 2 > bytes.length) return false;
    const length = u16be(bytes, at);
    if (length < 2 || at + length > bytes.length) return false;
    at += length;
    if (startOfFrame(marker)) frame = true;
    if (marker !== 0xda) continue;
    scan = true;
    // Coded data: a 0xFF in it is followed by a stuffed zero or a restart marker.
    for (;;) {
      while (at < bytes.length && bytes[at] !== 0xff) at += 1;
      if (at + 1 >= bytes.length) return false;
      const next = bytes[at + 1];
      if (next === 0x00 || (next >= 0xd0 && next <= 0xd7)) at += 2;
      else if (next === 0xff) at += 1;
      else break;
    }
  }
  return false;
}

const u32le = (bytes: Uint8Array, at: number) =>
  (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

/**
 * Whether the bytes are a whole WebP: the RIFF size is the data's, and its chunks (each padded to
 * an even length) fill it exactly, with the image's own chunk among them.
 */
export function isWholeWebp(bytes: Uint8Array): boolean {
  if (bytes.length < 20 || u32le(bytes, 4) + 8 !== bytes.length) return false;
  let at = 12;
  let image = false;
  while (at < bytes.length) {
    if (at + 8 > bytes.length) return false;
    const size = u32le(bytes, at + 4);
    const end = at + 8 + size + (size % 2);
    if (end > bytes.length) return false;
    if (startsWith(bytes, at, 'VP8L')) image ||= size >= 5 && bytes[at + 8] === 0x2f;
    else if (startsWith(bytes, at, 'VP8 ')) image ||= size >= 10 && bytes[at + 11] === 0x9d && bytes[at + 12] === 0x01 && bytes[at + 13] === 0x2a;
    else if (startsWith(bytes, at, 'ANMF')) image = true;
    at = end;
  }
  return image;
}

export const PICTURE_FORMATS: readonly ImageFormat[] = ['png', 'jpeg', 'webp'];

/** What the page makes of a picture's bytes: one it takes, one not whole or of another format, one too large. */
export type ImageVerdict = 'whole' | 'invalid' | 'too-large';

/**
 * The verdict on the bytes for a picture of one of `formats`. The size its header announces is
 * bounded before anything is inflated or decoded.
 */
export async function imageVerdict(bytes: Uint8Array<ArrayBuffer>, formats: readonly ImageFormat[]): Promise<ImageVerdict> {
  const format = imageFormat(bytes);
  const size = imageSize(bytes);
  if (format === null || !formats.includes(format) || size === null) return 'invalid';
  if (!withinImageBounds(size)) return 'too-large';
  const whole = format === 'png' ? await isWholePng(bytes) : format === 'jpeg' ? isWholeJpeg(bytes) : isWholeWebp(bytes);
  return whole ? 'whole' : 'invalid';
}

/** The verdict on a data URL's bytes; the media type it declares is not looked at. */
export async function dataUrlVerdict(dataUrl: string, formats: readonly ImageFormat[]): Promise<ImageVerdict> {
  const bytes = dataUrlBytes(dataUrl);
  return bytes === null ? 'invalid' : imageVerdict(bytes, formats);
}

/**
 * Whether a data URL holds a whole image of one of `formats` within the size bounds, by its bytes
 * alone: the media type it declares and the file's name are not looked at.
 */
export async function isWholeImage(dataUrl: string, formats: readonly ImageFormat[]): Promise<boolean> {
  return (await dataUrlVerdict(dataUrl, formats)) === 'whole';
}

/** Whether the bytes are a whole image of one of `formats` within the size bounds. */
export async function isWholeImageBytes(bytes: Uint8Array<ArrayBuffer>, formats: readonly ImageFormat[]): Promise<boolean> {
  return (await imageVerdict(bytes, formats)) === 'whole';
}
