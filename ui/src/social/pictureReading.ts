import { imageHeader, shownSize, type ImageSize } from '../images';
import { boxPixels, pictureBox } from './pictureBox';

/**
 * A friend's picture read from the address the core gave: its box, as the engine shows it (a
 * phone's portrait photo is stored lying, with its turn in Exif), told through `onBox` once its
 * header is read, then its bitmap decoded straight to the box's pixels, upright. The full-size
 * pixels live only inside the engine's decoding. `wanted` is asked before that decoding begins.
 */
export async function readPicture(
  address: string,
  ratio: number,
  onBox: (box: ImageSize) => void,
  wanted: () => boolean = () => true,
): Promise<ImageBitmap> {
  const response = await fetch(address, { cache: 'no-store' });
  if (!response.ok) throw new Error(await response.text());
  const bytes = new Uint8Array(await response.arrayBuffer());
  const header = imageHeader(bytes);
  if (!header) throw new Error('undecodable picture');
  const box = pictureBox(shownSize(header));
  onBox(box);
  if (!wanted()) throw new Error('no longer wanted');
  const pixels = boxPixels(box, ratio);
  return createImageBitmap(new Blob([bytes]), { resizeWidth: pixels.width, resizeHeight: pixels.height, resizeQuality: 'high' });
}
