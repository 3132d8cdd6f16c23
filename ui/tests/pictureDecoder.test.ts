import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The page's side of the picture worker: what it is sent, and the answers the test gives back.
class StubWorker {
  static last: StubWorker;
  readonly sent: unknown[] = [];
  ended = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    StubWorker.last = this;
  }
  postMessage(message: unknown) {
    this.sent.push(message);
  }
  terminate() {
    this.ended = true;
  }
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

  it('a row that leaves while its picture is decoded has the worker told, and ended once no decoding under way is wanted', async () => {
    const rows = ['a', 'b'].map((url) => ({ url, leaving: new AbortController() }));
    const answers = rows.map(({ url, leaving }) => decodePicture(url, 10, 10, leaving.signal));
    const first = StubWorker.last;
    rows[0].leaving.abort();
    expect(first.sent).toEqual([
      { id: 1, url: 'a', width: 10, height: 10 },
      { id: 2, url: 'b', width: 10, height: 10 },
      { drop: 1 },
    ]);
    await expect(answers[0]).rejects.toThrow();
    // Its answer, come all the same, is given back unseen.
    const late = bitmap();
    first.answer(1, late);
    await settle();
    expect(late.close).toHaveBeenCalled();
    // The second leaves too: the worker ends, and the next picture asked goes to a new one.
    rows[1].leaving.abort();
    await expect(answers[1]).rejects.toThrow();
    expect(first.ended).toBe(true);
    const third = decodePicture('c', 10, 10);
    await settle();
    expect(StubWorker.last).not.toBe(first);
    expect(urls()).toEqual(['c']);
    StubWorker.last.answer(3, bitmap());
    await expect(third).resolves.toBeDefined();
  });
});
