import { useEffect, useState } from 'react';
import { IMAGE_TOO_LARGE } from '../images';
import { errorText } from '../records';

type Shown = { url: string; data: string } | { url: string; refused: string };

/**
 * A picture a friend sent. The engine decodes a picture whole whatever size it is shown at, and
 * the page cannot read the bytes of the social host, so the core hands them over once it has read
 * the size their header announces; past the launcher's bounds a short line stands in its place.
 */
export function SocialPicture({ url, load }: { url: string; load: (url: string) => Promise<string> }) {
  const [shown, setShown] = useState<Shown | null>(null);
  useEffect(() => {
    let current = true;
    load(url).then(
      (data) => {
        if (current) setShown({ url, data });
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
  if ('data' in shown) return <img className="social-image-message" src={shown.data} alt="Image partagée" />;
  if (shown.refused === IMAGE_TOO_LARGE) return <span className="social-image-refused">{IMAGE_TOO_LARGE}</span>;
  // A picture that did not come shows as a broken one did.
  return <img className="social-image-message" alt="Image partagée" />;
}
