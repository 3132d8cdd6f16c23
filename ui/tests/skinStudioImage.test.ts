// The Skin Studio host's own image decoding (the page tests put a fake in its place).
import { describe, expect, it } from 'vitest';
import { decodeImageSize } from '../src/pages/skinStudio/decodeImage';
import { cutPngBytes, dataUrlOf, pngBytes, useSkinStubsPerTest } from './kit/skins';

useSkinStubsPerTest();

describe('Skin Studio image decoding', () => {
  it('takes a whole PNG at its size', async () => {
    await expect(decodeImageSize(dataUrlOf(pngBytes(128, 128)))).resolves.toEqual({ width: 128, height: 128 });
  });

  it.each([
    ['half the file', pngBytes(64, 64).slice(0, 40)],
    ['image data cut before the end chunk', cutPngBytes(64, 64)],
    ['no end chunk', pngBytes(64, 64).slice(0, -12)],
  ])('refuses a PNG with %s as "PNG invalide"', async (_what, bytes) => {
    await expect(decodeImageSize(dataUrlOf(bytes))).rejects.toThrow(/^PNG invalide$/);
  });
});
