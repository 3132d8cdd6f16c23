// Decodes friends' pictures off the page's thread, straight to the size asked: the full-size
// pixels live only inside the engine's decoding and are gone once the small bitmap is made. The
// bytes are read from the data URL here, not fetched: a fetch through the engine's loader left
// copies of each address (the whole picture as text) in the web process after the visit.
import { dataUrlBytes } from '../images';

type Ask = { id: number; url: string; width: number; height: number } | { drop: number };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Ask>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

const dropped = new Set<number>();

scope.onmessage = ({ data }) => {
  if ('drop' in data) {
    dropped.add(data.drop);
    return;
  }
  const { id, url, width, height } = data;
  // Read after the messages already sent: a drop among them spares the decoding.
  void new Promise((next) => setTimeout(next, 0))
    .then(() => {
      const bytes = dropped.has(id) ? null : dataUrlBytes(url);
      if (!bytes) throw new Error('undecodable picture');
      return createImageBitmap(new Blob([bytes]), { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' });
    })
    .then(
      (bitmap) => scope.postMessage({ id, bitmap }, [bitmap]),
      () => scope.postMessage({ id, failed: true }),
    )
    .finally(() => dropped.delete(id));
};
