import { useEffect, useRef, useState } from 'react';
import { IMAGE_TOO_LARGE, type ImageSize } from '../images';
import { useLatest } from '../hooks';
import { errorText } from '../records';
import { boxPixels } from './pictureBox';
import { decodePicture } from './pictureDecoder';

/** Stands in place of a friend's picture that did not come or does not decode. */
export const PICTURE_UNAVAILABLE = 'Image indisponible.';

type Shown = { url: string; address: string } | { url: string; refused: string };

/**
 * A picture a friend sent. The page cannot read the bytes of the social host, so the core reads
 * them, checks the size their header announces and gives an address of its own where the page's
 * workers fetch them; past the launcher's bounds, or when they do not come or do not decode, a
 * short line stands in the picture's place.
 */
export function SocialPicture({ url, load }: { url: string; load: (url: string) => Promise<string> }) {
  const [shown, setShown] = useState<Shown | null>(null);
  useEffect(() => {
    let current = true;
    load(url).then(
      (address) => {
        if (current) setShown({ url, address });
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
  if ('address' in shown) return <PictureCanvas address={shown.address} onFailure={() => setShown({ url, refused: PICTURE_UNAVAILABLE })} />;
  return <span className="social-image-refused">{shown.refused === IMAGE_TOO_LARGE ? IMAGE_TOO_LARGE : PICTURE_UNAVAILABLE}</span>;
}

/**
 * The picture drawn at the size of its box, which it takes as soon as the picture's header is read,
 * its pixels once decoded. Its decoding, when not done, and its backing store are given back as
 * soon as the row leaves the document.
 */
function PictureCanvas({ address, onFailure }: { address: string; onFailure: () => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [box, setBox] = useState<ImageSize | null>(null);
  const [drawn, setDrawn] = useState(false);
  const failed = useLatest(onFailure);
  const ratio = Math.max(1, window.devicePixelRatio || 1);
  // Whether the player sees the row: those he sees are decoded first.
  const inView = useRef(false);
  useEffect(() => {
    const target = canvas.current;
    if (!target || typeof IntersectionObserver === 'undefined') return;
    const watch = new IntersectionObserver((entries) => {
      for (const entry of entries) inView.current = entry.isIntersecting;
    });
    watch.observe(target);
    return () => watch.disconnect();
  }, []);
  useEffect(() => {
    let current = true;
    const target = canvas.current;
    // The store is sized here, never by a render: setting its size clears it, and the pixels may
    // come before the render that follows the box.
    const size = (shown: ImageSize) => {
      if (!target) return;
      const pixels = boxPixels(shown, ratio);
      target.width = pixels.width;
      target.height = pixels.height;
      target.style.width = `${shown.width}px`;
      target.style.height = `${shown.height}px`;
    };
    // A row that leaves takes its decoding with it: the rows in view go first.
    const leaving = new AbortController();
    decodePicture(
      address,
      ratio,
      leaving.signal,
      (shown) => {
        if (!current) return;
        size(shown);
        setBox(shown);
      },
      () => inView.current,
    ).then(
      (bitmap) => {
        if (!current || !target) return;
        target.getContext('2d')?.drawImage(bitmap, 0, 0, target.width, target.height);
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
  }, [address, ratio]);
  return (
    <canvas
      ref={canvas}
      className={box ? 'social-image-message' : 'social-image-message social-image-pending'}
      role="img"
      aria-label="Image partagée"
      aria-busy={!drawn}
      width={0}
      height={0}
      style={box ? { width: box.width, height: box.height } : undefined}
    />
  );
}
