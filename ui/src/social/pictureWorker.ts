// Reads and decodes friends' pictures off the page's thread: their bytes, fetched from the address
// the core gave, live only here, and go with the worker when it ends.
import { readPicture } from './pictureReading';

type Ask = { id: number; address: string; ratio: number } | { drop: number };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Ask>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

// Pictures whose rows left: their decoding is skipped when not begun.
const dropped = new Set<number>();

scope.onmessage = ({ data }) => {
  if ('drop' in data) {
    dropped.add(data.drop);
    return;
  }
  const { id, address, ratio } = data;
  readPicture(address, ratio, (box) => scope.postMessage({ id, box }), () => !dropped.has(id))
    .then(
      (bitmap) => scope.postMessage({ id, bitmap }, [bitmap]),
      () => scope.postMessage({ id, failed: true }),
    )
    .finally(() => dropped.delete(id));
};
