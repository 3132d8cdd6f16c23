// PNG in and out. The PNG is encoded from the texture's own 64×64 bytes, never from a zoomed or
// 3D view of it.
import { isWholeImageBytes, readBytes } from '../../src/images';
import { SIZE } from './layout';
import { fromLegacy, type Pixels } from './texture';

/** The texture on a canvas of its own size (also the 3D preview's texture source). */
export function drawTexture(canvas: HTMLCanvasElement, pixels: Pixels): void {
  canvas.width = SIZE;
  canvas.height = SIZE;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no 2D canvas');
  context.putImageData(new ImageData(pixels.slice(), SIZE, SIZE), 0, 0);
}

/** "data:image/png;base64," + the texture as PNG. */
export function encodePng(pixels: Pixels): string {
  const canvas = document.createElement('canvas');
  drawTexture(canvas, pixels);
  return canvas.toDataURL('image/png');
}

export const IMPORT_ERRORS = {
  unreadable: 'This file is not a readable PNG image.',
  size: (width: number, height: number) =>
    `Only 64×64 and 64×32 skins can be imported (this image is ${width}×${height}).`,
} as const;

function decode(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(IMPORT_ERRORS.unreadable));
    image.src = url;
  });
}

/** The texture of a PNG file: 64×64 as it is, 64×32 converted; other sizes are refused. */
export async function importPng(file: Blob): Promise<Pixels> {
  // A cut PNG decodes as far as it got, the rest clear: it would come in as half a skin.
  if (!(await isWholeImageBytes(await readBytes(file), ['png']))) throw new Error(IMPORT_ERRORS.unreadable);
  const url = URL.createObjectURL(file);
  try {
    const image = await decode(url);
    const { naturalWidth: width, naturalHeight: height } = image;
    if (width !== SIZE || (height !== SIZE && height !== SIZE / 2)) throw new Error(IMPORT_ERRORS.size(width, height));
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error(IMPORT_ERRORS.unreadable);
    context.drawImage(image, 0, 0);
    const bytes = context.getImageData(0, 0, width, height).data;
    return height === SIZE ? new Uint8ClampedArray(bytes) : fromLegacy(bytes);
  } finally {
    URL.revokeObjectURL(url);
  }
}
