// Turns a chosen image file into the 32 x 32 PNG of a custom cursor.
import { CURSOR_SIZE, cursorDrawRect, MAX_CURSOR_FILE_BYTES } from '../appearance';
import { dataUrlBytes, imageFormat, isWholeImage, PICTURE_FORMATS } from '../images';

export const CURSOR_TOO_LARGE = 'Le curseur doit faire moins de 4 Mo.';
export const CURSOR_UNUSABLE =
  'Cette image ne peut pas être utilisée comme curseur. Essaie un PNG, CUR ou ICO standard.';

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

function decodeImage(source: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('image'));
    image.src = source;
  });
}

/** The cursor's PNG data URL, or null after telling the player why the file cannot be used. */
export async function importCursorFile(file: File): Promise<string | null> {
  if (file.size > MAX_CURSOR_FILE_BYTES) {
    window.alert(CURSOR_TOO_LARGE);
    return null;
  }
  const source = await readAsDataUrl(file).catch(() => '');
  if (!source) return null;
  try {
    // A cut PNG, JPEG or WEBP would draw as far as it got; CUR and ICO are left to the decoder.
    const bytes = dataUrlBytes(source);
    if (bytes !== null && imageFormat(bytes) !== null && !(await isWholeImage(source, PICTURE_FORMATS))) throw new Error('cut');
    const image = await decodeImage(source);
    const canvas = document.createElement('canvas');
    canvas.width = CURSOR_SIZE;
    canvas.height = CURSOR_SIZE;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('canvas');
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    const rect = cursorDrawRect(image.naturalWidth || image.width, image.naturalHeight || image.height);
    context.drawImage(image, rect.x, rect.y, rect.width, rect.height);
    return canvas.toDataURL('image/png');
  } catch {
    window.alert(CURSOR_UNUSABLE);
    return null;
  }
}
