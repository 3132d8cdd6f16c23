import { describe, expect, it } from 'vitest';
import { dataUrlBytes, IMAGE_TOO_LARGE, imageFormat, imageSize, imageVerdict, isWholeImage, PICTURE_FORMATS, withinImageBounds } from '../src/images';
import { wholeCover, wholeImage } from '../src/skins/library';
import { GIF_BYTES, JPEG_BYTES, WEBP_BYTES, dataUrlAs } from './kit/pictures';
import { cutPngBytes, lyingPngBytes, pngBytes, useSkinStubsPerTest } from './kit/skins';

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

// The JPEG's frame header (FF C0), with its height and width set.
const jpegSized = (width: number, height: number) => {
  const out = JPEG_BYTES.slice();
  const at = out.findIndex((b, i) => b === 0xff && out[i + 1] === 0xc0);
  new DataView(out.buffer).setUint16(at + 5, height);
  new DataView(out.buffer).setUint16(at + 7, width);
  return out;
};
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
