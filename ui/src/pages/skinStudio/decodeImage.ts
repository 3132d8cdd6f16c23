// Image decoding of the Skin Studio host, apart so that page tests can put a fake in its place.
import { decodeSkinImage } from '../../skins/library';

/**
 * The decoded size of an image address; rejects with "PNG invalide" when it is no image or a PNG
 * that stops short (WebKit would draw the part it got, and the library would keep a cut skin).
 */
export async function decodeImageSize(url: string): Promise<{ width: number; height: number }> {
  try {
    return await decodeSkinImage(url);
  } catch {
    throw new Error('PNG invalide');
  }
}
