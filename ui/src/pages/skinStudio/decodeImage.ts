// Image decoding of the Skin Studio host, apart so that page tests can put a fake in its place.

/** The decoded size of an image address; rejects with "PNG invalide" when it is no image. */
export function decodeImageSize(url: string): Promise<{ width: number; height: number }> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => reject(new Error('PNG invalide'));
    image.src = url;
  });
}
