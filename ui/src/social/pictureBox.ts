import type { ImageSize } from '../images';

// The largest box a picture is shown in (as the stylesheet's bounds of a picture message).
const BOX_WIDTH = 320;
const BOX_HEIGHT = 240;

/** The size a picture is shown at: its own, shrunk to fit the box. */
export function pictureBox({ width, height }: ImageSize): ImageSize {
  const scale = Math.min(1, BOX_WIDTH / width, BOX_HEIGHT / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The pixels of a box on a screen of `ratio` device pixels per CSS pixel. */
export const boxPixels = ({ width, height }: ImageSize, ratio: number): ImageSize => ({
  width: Math.round(width * ratio),
  height: Math.round(height * ratio),
});
