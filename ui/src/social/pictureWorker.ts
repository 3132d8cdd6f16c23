// Decodes friends' pictures off the page's thread, straight to the size asked: the full-size
// pixels live only inside the engine's decoding and are gone once the small bitmap is made. A
// picture the page dropped (its row left) is not decoded if its bytes are still on their way.
type Ask = { id: number; url: string; width: number; height: number } | { drop: number };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Ask>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

const under = new Map<number, AbortController>();

scope.onmessage = ({ data }) => {
  if ('drop' in data) {
    under.get(data.drop)?.abort();
    return;
  }
  const { id, url, width, height } = data;
  const stop = new AbortController();
  under.set(id, stop);
  void fetch(url, { signal: stop.signal })
    .then((reply) => reply.blob())
    .then((blob) => {
      stop.signal.throwIfAborted();
      return createImageBitmap(blob, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' });
    })
    .then(
      (bitmap) => scope.postMessage({ id, bitmap }, [bitmap]),
      () => scope.postMessage({ id, failed: true }),
    )
    .finally(() => under.delete(id));
};
