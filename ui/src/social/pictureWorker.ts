// Decodes friends' pictures off the page's thread, straight to the size asked: the full-size
// pixels live only inside the engine's decoding and are gone once the small bitmap is made.
interface Ask {
  id: number;
  url: string;
  width: number;
  height: number;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Ask>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
};

scope.onmessage = ({ data: { id, url, width, height } }) => {
  void fetch(url)
    .then((reply) => reply.blob())
    .then((blob) => createImageBitmap(blob, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' }))
    .then(
      (bitmap) => scope.postMessage({ id, bitmap }, [bitmap]),
      () => scope.postMessage({ id, failed: true }),
    );
};
