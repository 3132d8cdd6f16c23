import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The page's side of the picture worker: what it is sent, and the answers the test gives back.
class StubWorker {
  static last: StubWorker;
  readonly sent: unknown[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    StubWorker.last = this;
  }
  postMessage(message: unknown) {
    this.sent.push(message);
  }
  terminate() {}
  answer(id: number, bitmap: unknown) {
    this.onmessage?.({ data: { id, bitmap } });
  }
}

const bitmap = () => ({ close: vi.fn() });
const urls = () => StubWorker.last.sent.flatMap((m) => ('url' in (m as object) ? [(m as { url: string }).url] : []));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('pictureDecoder with its worker', () => {
  let decodePicture: typeof import('../src/social/pictureDecoder').decodePicture;
  beforeEach(async () => {
    vi.stubGlobal('Worker', StubWorker);
    vi.resetModules();
    ({ decodePicture } = await import('../src/social/pictureDecoder'));
  });
  afterEach(() => vi.unstubAllGlobals());

  it('sends two at a time, the newest asked first, and never one whose row left meanwhile', async () => {
    const rows = ['a', 'b', 'c', 'd', 'e'].map((url) => ({ url, leaving: new AbortController() }));
    const answers = rows.map(({ url, leaving }) => decodePicture(url, 10, 10, leaving.signal).catch(() => 'dropped'));
    expect(urls()).toEqual(['a', 'b']);
    rows[3].leaving.abort();
    StubWorker.last.answer(1, bitmap());
    await settle();
    expect(urls()).toEqual(['a', 'b', 'e']);
    StubWorker.last.answer(2, bitmap());
    await settle();
    expect(urls()).toEqual(['a', 'b', 'e', 'c']);
    expect(await answers[3]).toBe('dropped');
  });

  it('a row that leaves while its picture is decoded has the worker told and the answer closed unseen', async () => {
    const leaving = new AbortController();
    const answer = decodePicture('a', 10, 10, leaving.signal);
    leaving.abort();
    expect(StubWorker.last.sent).toEqual([{ id: 1, url: 'a', width: 10, height: 10 }, { drop: 1 }]);
    await expect(answer).rejects.toThrow();
    const late = bitmap();
    StubWorker.last.answer(1, late);
    await settle();
    expect(late.close).toHaveBeenCalled();
    // Its place is free for the next one.
    void decodePicture('b', 10, 10);
    void decodePicture('c', 10, 10);
    expect(urls()).toEqual(['a', 'b', 'c']);
  });
});
