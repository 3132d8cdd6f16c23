import { describe, expect, it } from 'vitest';
import {
  dataUrlBytes,
  IMAGE_TOO_LARGE,
  imageFormat,
  imageHeader,
  imageSize,
  imageVerdict,
  isWholeImage,
  PICTURE_FORMATS,
  shownSize,
  withinImageBounds,
} from '../src/images';
import { wholeCover, wholeImage } from '../src/skins/library';
import {
  exifBody,
  GIF_BYTES,
  JPEG_BYTES,
  jpegSized,
  ORIENTATION_ENTRY,
  orientedJpeg,
  tiffBlock,
  WEBP_BYTES,
  withSegment,
  dataUrlAs,
} from './kit/pictures';
import { cutPngBytes, lyingPngBytes, pngBytes, pngChunk, useSkinStubsPerTest } from './kit/skins';

useSkinStubsPerTest();

const concat = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((at, part) => (out.set(part, at), at + part.length), 0);
  return out;
};
const withU32le = (bytes: Uint8Array, at: number, value: number) => {
  const out = bytes.slice();
  new DataView(out.buffer).setUint32(at, value, true);
  return out;
};
const PNG = pngBytes(8, 8);

describe('images judged by their bytes', () => {
  it.each([
    ['a whole PNG', PNG, true],
    ['a PNG whose image data stops halfway', cutPngBytes(8, 8), false],
    ['half a PNG', PNG.slice(0, PNG.length / 2), false],
    // A banner may be wider than any skin: its size spares it no check.
    ['a PNG 5000 pixels wide', pngBytes(5000, 4), true],
    ['a PNG 5000 pixels wide whose image data stops halfway', cutPngBytes(5000, 4), false],
    ['a whole JPEG', JPEG_BYTES, true],
    ['a JPEG with bytes after its end marker', concat(JPEG_BYTES, new Uint8Array([1, 2, 3])), true],
    ['a JPEG without its end marker', JPEG_BYTES.slice(0, -2), false],
    ['half a JPEG', JPEG_BYTES.slice(0, JPEG_BYTES.length / 2), false],
    ['a JPEG cut inside its coded data', JPEG_BYTES.slice(0, -40), false],
    ['a JPEG cut after its headers', JPEG_BYTES.slice(0, 200), false],
    ['a JPEG start alone', JPEG_BYTES.slice(0, 4), false],
    ['a whole WEBP', WEBP_BYTES, true],
    ['a WEBP cut short', WEBP_BYTES.slice(0, -10), false],
    ['half a WEBP', WEBP_BYTES.slice(0, WEBP_BYTES.length / 2), false],
    ['a WEBP with bytes past its RIFF size', concat(WEBP_BYTES, new Uint8Array([0, 0])), false],
    ['a WEBP whose RIFF size was fixed after a cut', withU32le(WEBP_BYTES.slice(0, -10), 4, WEBP_BYTES.length - 18), false],
    ['a GIF, outside the accepted formats', GIF_BYTES, false],
    ['text', new TextEncoder().encode('bonjour'), false],
    ['nothing', new Uint8Array(0), false],
  ])('%s: %s', async (_what, bytes, whole) => {
    // The declared type is none of the bytes' business.
    for (const type of ['image/png', 'image/jpeg', 'image/webp', 'image/JPEG', 'application/octet-stream', '']) {
      expect(await isWholeImage(dataUrlAs(type, bytes), PICTURE_FORMATS)).toBe(whole);
    }
  });

  it.each([
    ['png', PNG],
    ['jpeg', JPEG_BYTES],
    ['webp', WEBP_BYTES],
    [null, GIF_BYTES],
  ])('bytes in %s are sniffed from their signature', (format, bytes) => {
    expect(imageFormat(bytes)).toBe(format);
  });

  it('a skin path takes a PNG only', async () => {
    expect(await isWholeImage(dataUrlAs('image/png', JPEG_BYTES), ['png'])).toBe(false);
    expect(await isWholeImage(dataUrlAs('image/jpeg', PNG), ['png'])).toBe(true);
  });

  it.each(['data:image/png;base64,@@@', 'https://example.test/a.png', 'data:image/png;base64'])('%s holds no bytes', (url) => {
    expect(dataUrlBytes(url)).toBeNull();
  });

  // The same cut PNG bytes under the names that used to pass unchecked.
  it.each(['image/jpeg', 'image/webp', 'image/JPEG', 'application/octet-stream', ''])(
    'a cut PNG declared as "%s" is refused with "PNG invalide."',
    async (type) => {
      await expect(wholeImage(dataUrlAs(type, cutPngBytes(8, 8)))).rejects.toThrow('PNG invalide.');
      await expect(wholeCover(dataUrlAs(type, cutPngBytes(8, 8)))).rejects.toThrow('PNG invalide.');
    },
  );

  it('a local cover takes any image that decodes, and a whole PNG, JPEG or WEBP', async () => {
    for (const bytes of [PNG, JPEG_BYTES, WEBP_BYTES]) {
      const url = dataUrlAs('image/png', bytes);
      expect(await wholeCover(url)).toBe(url);
    }
    await expect(wholeCover(dataUrlAs('image/png', new TextEncoder().encode('bonjour')))).rejects.toThrow('PNG invalide.');
  });
});

// The WEBP's extended header, with its canvas set.
const webpSized = (width: number, height: number) => {
  const out = WEBP_BYTES.slice();
  out.set([(width - 1) & 0xff, ((width - 1) >> 8) & 0xff, (width - 1) >> 16, (height - 1) & 0xff, ((height - 1) >> 8) & 0xff, (height - 1) >> 16], 24);
  return out;
};
const riff = (chunk: string, body: number[]) =>
  concat(
    new TextEncoder().encode('RIFF'),
    new Uint8Array([body.length + 12, 0, 0, 0]),
    new TextEncoder().encode(`WEBP${chunk}`),
    new Uint8Array([body.length, 0, 0, 0, ...body]),
  );
// Lossy: frame tag, start code, 14-bit width and height; lossless: signature, then 14 bits each less one.
const webpLossy = riff('VP8 ', [0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, 0xe8, 0x03, 0xbc, 0x02, 0, 0]);
const webpLossless = riff('VP8L', [0x2f, 0xff, 0xff, 0xff, 0x0f, 0, 0, 0]);

describe('the size a picture announces, read before it is decoded', () => {
  it.each([
    ['a whole PNG', PNG, { width: 8, height: 8 }],
    ['a PNG cut inside its header', PNG.slice(0, 20), null],
    ['a PNG of a few hundred bytes announcing 16385 x 16385', lyingPngBytes(16385, 16385), { width: 16385, height: 16385 }],
    ['a whole JPEG', JPEG_BYTES, { width: 16, height: 16 }],
    ['a JPEG cut before its frame header', JPEG_BYTES.slice(0, 100), null],
    ['a JPEG announcing 60000 x 60000', jpegSized(60000, 60000), { width: 60000, height: 60000 }],
    ['a whole extended WEBP', WEBP_BYTES, { width: 16, height: 16 }],
    ['a WEBP cut inside its header', WEBP_BYTES.slice(0, 26), null],
    ['an extended WEBP announcing 20000 x 20000', webpSized(20000, 20000), { width: 20000, height: 20000 }],
    ['a lossy WEBP header', webpLossy, { width: 1000, height: 700 }],
    ['a lossless WEBP header', webpLossless, { width: 16384, height: 16384 }],
    ['a GIF', GIF_BYTES, null],
    ['nothing', new Uint8Array(0), null],
  ])('%s', (_what, bytes, size) => {
    expect(imageSize(bytes)).toEqual(size);
  });

  it.each([
    [{ width: 5120, height: 2880 }, true],
    [{ width: 8192, height: 2048 }, true],
    [{ width: 4096, height: 4096 }, true],
    [{ width: 8193, height: 1 }, false],
    [{ width: 1, height: 8193 }, false],
    [{ width: 4097, height: 4096 }, false],
    [{ width: 8000, height: 8000 }, false],
  ])('%o within the bounds: %s', (size, within) => {
    expect(withinImageBounds(size)).toBe(within);
  });

  it.each([
    ['a PNG announcing 16385 x 16385', lyingPngBytes(16385, 16385)],
    ['a PNG announcing 100000 x 100000', lyingPngBytes(100000, 100000)],
    ['a PNG announcing 8000 x 8000', lyingPngBytes(8000, 8000)],
    ['a JPEG announcing 9000 x 100', jpegSized(9000, 100)],
    ['a WEBP announcing 20000 x 20000', webpSized(20000, 20000)],
  ])('%s is too large, and no check takes it', async (_what, bytes) => {
    expect(await isWholeImage(dataUrlAs('image/png', bytes), PICTURE_FORMATS)).toBe(false);
    expect(await imageVerdict(bytes, PICTURE_FORMATS)).toBe('too-large');
  });

  // The cover, icon and banner take JPEG and WEBP too: each says the picture is too large, as the chat does.
  it.each([
    ['a PNG announcing 16385 x 16385', lyingPngBytes(16385, 16385)],
    ['a JPEG 8193 pixels wide', jpegSized(8193, 16)],
    ['a WEBP announcing 20000 x 20000', webpSized(20000, 20000)],
  ])('%s is refused as a picture of the player\'s own as too large', async (_what, bytes) => {
    await expect(wholeImage(dataUrlAs('image/png', bytes))).rejects.toThrow(IMAGE_TOO_LARGE);
    await expect(wholeCover(dataUrlAs('image/jpeg', bytes))).rejects.toThrow(IMAGE_TOO_LARGE);
  });

  it('a picture within the bounds is still judged whole or not', async () => {
    expect(await imageVerdict(PNG, PICTURE_FORMATS)).toBe('whole');
    expect(await imageVerdict(cutPngBytes(8, 8), PICTURE_FORMATS)).toBe('invalid');
    expect(await imageVerdict(lyingPngBytes(4000, 4000), PICTURE_FORMATS)).toBe('invalid');
    expect(await imageVerdict(GIF_BYTES, PICTURE_FORMATS)).toBe('invalid');
  });
});

describe('the orientation a picture is shown in, read from its header', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8].flatMap((orientation) => [
    [orientation, 'II', false],
    [orientation, 'MM', true],
  ]))('a 1600 x 1200 JPEG with Exif orientation %i (%s) is shown at its size turned when the turn is a quarter', (orientation, _order, bigEndian) => {
    const header = imageHeader(orientedJpeg(1600, 1200, orientation, bigEndian));
    expect(header).toEqual({ width: 1600, height: 1200, orientation });
    expect(shownSize(header!)).toEqual(orientation >= 5 ? { width: 1200, height: 1600 } : { width: 1600, height: 1200 });
    // The bounds are about pixels: the stored size stays what the header announces.
    expect(imageSize(orientedJpeg(1600, 1200, orientation, bigEndian))).toEqual({ width: 1600, height: 1200 });
  });

  const plain = jpegSized(1600, 1200);
  const app1 = (tiff: Uint8Array) => withSegment(plain, exifBody(tiff));
  const frame = plain.findIndex((b, i) => b === 0xff && plain[i + 1] === 0xc0);
  const afterFrame = frame + 2 + ((plain[frame + 2] << 8) | plain[frame + 3]);
  const xmp = new TextEncoder().encode('http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>');
  // What a careless or hostile writer puts in the segment: never a throw, a loop or a read past it;
  // several segments are read as the engine does (the first Exif that tells an orientation).
  it.each([
    ['no Exif at all', plain, 1],
    ['Exif in an APP2 segment', withSegment(plain, exifBody(tiffBlock([ORIENTATION_ENTRY(6)])), 0xe2), 1],
    ['"Exif" without its zero', withSegment(plain, new Uint8Array([...new TextEncoder().encode('Exif'), 1, 0, ...tiffBlock([ORIENTATION_ENTRY(6)])])), 1],
    ['a byte order of "IM"', app1(Uint8Array.from(tiffBlock([ORIENTATION_ENTRY(6)]), (b, i) => (i === 1 ? 0x4d : b))), 1],
    ['a TIFF mark other than 42', app1(Uint8Array.from(tiffBlock([ORIENTATION_ENTRY(6)]), (b, i) => (i === 2 ? 43 : b))), 1],
    ['a TIFF block cut before its directory offset', app1(tiffBlock([ORIENTATION_ENTRY(6)]).slice(0, 6)), 1],
    ['a directory past the segment', app1(tiffBlock([ORIENTATION_ENTRY(6)], { pointsTo: 0xfffffff0 })), 1],
    ['a directory one byte short of its count', app1(tiffBlock([], { pointsTo: 7 }).slice(0, 8)), 1],
    ['65535 entries announced, none there', app1(tiffBlock([], { count: 0xffff })), 1],
    ['65535 entries announced, the orientation among those there', app1(tiffBlock([[0x010f, 2, 6, 0], ORIENTATION_ENTRY(6)], { count: 0xffff })), 6],
    ['the orientation as a long', app1(tiffBlock([[0x0112, 4, 1, 6]])), 1],
    ['the orientation counted twice', app1(tiffBlock([[0x0112, 3, 2, 6]])), 1],
    ['an orientation of 0', app1(tiffBlock([ORIENTATION_ENTRY(0)])), 1],
    ['an orientation of 9', app1(tiffBlock([ORIENTATION_ENTRY(9)])), 1],
    ['the orientation after another entry', app1(tiffBlock([[0x010f, 2, 6, 0], ORIENTATION_ENTRY(8)], { bigEndian: true })), 8],
    ['XMP first, then Exif', withSegment(app1(tiffBlock([ORIENTATION_ENTRY(6)])), xmp), 6],
    ['a first Exif without orientation, a second with one', withSegment(app1(tiffBlock([ORIENTATION_ENTRY(5)])), exifBody(tiffBlock([[0x010f, 2, 6, 0]]))), 5],
    ['a first Exif telling 1, a second telling 6', withSegment(app1(tiffBlock([ORIENTATION_ENTRY(6)])), exifBody(tiffBlock([ORIENTATION_ENTRY(1)]))), 1],
    ['a first Exif telling 9, a second telling 6', withSegment(app1(tiffBlock([ORIENTATION_ENTRY(6)])), exifBody(tiffBlock([ORIENTATION_ENTRY(9)]))), 1],
    ['Exif after the frame header', withSegment(plain, exifBody(tiffBlock([ORIENTATION_ENTRY(6)])), 0xe1, afterFrame), 6],
  ])('%s: orientation %i', (_what, bytes, orientation) => {
    expect(imageHeader(bytes)).toEqual({ width: 1600, height: 1200, orientation });
  });

  it('every byte of the Exif segment set to any value, and the segment cut anywhere: an answer, never a throw', () => {
    const bytes = orientedJpeg(1600, 1200, 6, true);
    const segmentEnd = 4 + ((bytes[4] << 8) | bytes[5]);
    const answers = new Set<string>();
    for (let at = 6; at < segmentEnd; at += 1) {
      for (let value = 0; value < 256; value += 1) {
        const changed = bytes.slice();
        changed[at] = value;
        answers.add(JSON.stringify(imageHeader(changed)));
      }
      answers.add(JSON.stringify(imageHeader(bytes.subarray(0, at))));
    }
    const orientations = [...answers].flatMap((answer) => (answer === 'null' ? [] : [JSON.parse(answer).orientation]));
    expect(orientations.every((orientation) => orientation >= 1 && orientation <= 8)).toBe(true);
    expect(new Set(orientations)).toEqual(new Set([1, 2, 3, 4, 5, 6, 7, 8]));
  });

  it('a JPEG cut inside its Exif segment announces nothing', () => {
    const bytes = orientedJpeg(1600, 1200, 6);
    expect(imageHeader(bytes.slice(0, 20))).toBeNull();
  });

  it('a camera thumbnail of 60 KB before the frame header: the orientation is kept', () => {
    const tiff = tiffBlock([ORIENTATION_ENTRY(6)]);
    const body = exifBody(new Uint8Array([...tiff, ...new Uint8Array(60000)]));
    expect(imageHeader(withSegment(jpegSized(1600, 1200), body))).toEqual({ width: 1600, height: 1200, orientation: 6 });
  });

  // The engine reads neither a PNG's eXIf chunk nor a WEBP's EXIF chunk: both show as stored.
  const exifPng = () => {
    const png = pngBytes(8, 8);
    return concat(png.subarray(0, 33), pngChunk('eXIf', tiffBlock([ORIENTATION_ENTRY(6)])), png.subarray(33));
  };
  const exifWebp = () => {
    const tiff = tiffBlock([ORIENTATION_ENTRY(6)]);
    const webp = concat(WEBP_BYTES, new TextEncoder().encode('EXIF'), new Uint8Array([tiff.length, 0, 0, 0]), tiff);
    webp[20] |= 0x08; // the extended header's Exif flag
    return withU32le(webp, 4, webp.length - 8);
  };
  it.each([
    ['a PNG with an eXIf chunk telling 6', exifPng(), { width: 8, height: 8 }],
    ['a WEBP with an EXIF chunk telling 6', exifWebp(), { width: 16, height: 16 }],
  ])('%s is shown as stored', (_what, bytes, size) => {
    expect(imageHeader(bytes)).toEqual({ ...size, orientation: 1 });
  });
});
