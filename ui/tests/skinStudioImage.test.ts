// The Skin Studio host's own image decoding (the page tests put a fake in its place).
import { describe, expect, it, vi } from 'vitest';
import { IMPORT_ERRORS, importPng } from '../ncs/src/png';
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

describe('the editor\'s own PNG import', () => {
  // jsdom has no object URLs and no 2D canvas: the file's data URL and a canvas of clear pixels.
  function stubDrawing(bytes: Uint8Array) {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue(dataUrlOf(bytes));
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const context = { drawImage: vi.fn(), getImageData: (_x: number, _y: number, w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }) };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
  }

  it('takes a whole 64×64 PNG', async () => {
    const bytes = pngBytes(64, 64);
    stubDrawing(bytes);
    await expect(importPng(new Blob([bytes]))).resolves.toHaveLength(64 * 64 * 4);
  });

  it.each([
    ['image data cut before the end chunk', cutPngBytes(64, 64)],
    ['no end chunk', pngBytes(64, 64).slice(0, -12)],
  ])('refuses a PNG with %s as unreadable', async (_what, bytes) => {
    stubDrawing(bytes);
    await expect(importPng(new Blob([bytes]))).rejects.toThrow(IMPORT_ERRORS.unreadable);
  });
});
