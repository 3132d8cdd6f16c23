import { useEffect, useRef, useState } from 'react';
import { dataUrlImageHeader, IMAGE_TOO_LARGE, shownSize, type ImageSize } from '../images';
import { useLatest } from '../hooks';
import { errorText } from '../records';
import { decodePicture } from './pictureDecoder';

/** Stands in place of a friend's picture that did not come or does not decode. */
export const PICTURE_UNAVAILABLE = 'Image indisponible.';

// The largest box a picture is shown in (as the stylesheet's bounds of a picture message).
const BOX_WIDTH = 320;
const BOX_HEIGHT = 240;

/** The size a picture is shown at: its own, shrunk to fit the box. */
export function pictureBox({ width, height }: ImageSize): ImageSize {
  const scale = Math.min(1, BOX_WIDTH / width, BOX_HEIGHT / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

type Shown = { url: string; data: string; box: ImageSize } | { url: string; refused: string };

/**
 * A picture a friend sent. The page cannot read the bytes of the social host, so the core hands
 * them over once it has read the size their header announces; past the launcher's bounds, or when
 * they do not come or do not decode, a short line stands in the picture's place.
 */
export function SocialPicture({ url, load }: { url: string; load: (url: string) => Promise<string> }) {
  const [shown, setShown] = useState<Shown | null>(null);
  useEffect(() => {
    let current = true;
    load(url).then(
      (data) => {
        if (!current) return;
        // Boxed as the engine shows it: a phone's portrait photo is stored lying, with its turn in Exif.
        const header = dataUrlImageHeader(data);
        setShown(header ? { url, data, box: pictureBox(shownSize(header)) } : { url, refused: PICTURE_UNAVAILABLE });
      },
      (error: unknown) => {
        if (current) setShown({ url, refused: errorText(error) });
      },
    );
    return () => {
      current = false;
    };
  }, [url, load]);
  if (shown?.url !== url) return <span className="social-image-message social-image-pending" aria-busy="true" />;
  if ('data' in shown) return <PictureCanvas data={shown.data} box={shown.box} onFailure={() => setShown({ url, refused: PICTURE_UNAVAILABLE })} />;
  return <span className="social-image-refused">{shown.refused === IMAGE_TOO_LARGE ? IMAGE_TOO_LARGE : PICTURE_UNAVAILABLE}</span>;
}

/**
 * The picture drawn at the size of its box from its first frame, its pixels once decoded. Its
 * decoding, when not done, and its backing store are given back as soon as the row leaves the
 * document.
 */
function PictureCanvas({ data, box, onFailure }: { data: string; box: ImageSize; onFailure: () => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [drawn, setDrawn] = useState(false);
  const failed = useLatest(onFailure);
  const ratio = Math.max(1, window.devicePixelRatio || 1);
  const width = Math.round(box.width * ratio);
  const height = Math.round(box.height * ratio);
  useEffect(() => {
    let current = true;
    const target = canvas.current;
    // Its size again, should a former run of this effect have given its store back.
    if (target) {
      target.width = width;
      target.height = height;
    }
    // A row that leaves takes its decoding with it: the rows in view go first.
    const leaving = new AbortController();
    decodePicture(data, width, height, leaving.signal).then(
      (bitmap) => {
        if (!current || !target) return;
        target.getContext('2d')?.drawImage(bitmap, 0, 0, width, height);
        setDrawn(true);
      },
      () => {
        if (current) failed.current();
      },
    );
    return () => {
      current = false;
      leaving.abort();
      if (target) {
        target.width = 0;
        target.height = 0;
      }
    };
  }, [data, width, height]);
  return (
    <canvas
      ref={canvas}
      className="social-image-message"
      role="img"
      aria-label="Image partagée"
      aria-busy={!drawn}
      width={width}
      height={height}
      style={{ width: box.width, height: box.height }}
    />
  );
}
