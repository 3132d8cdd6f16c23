import { describe, expect, it } from 'vitest';
import { dataUrlBytes, imageFormat, isWholeImage, PICTURE_FORMATS } from '../src/images';
import { wholeCover, wholeImage } from '../src/skins/library';
import { GIF_BYTES, JPEG_BYTES, WEBP_BYTES, dataUrlAs } from './kit/pictures';
import { cutPngBytes, pngBytes, useSkinStubsPerTest } from './kit/skins';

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
