import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The page's side of the picture workers: what each is sent, and the answers the test gives back.
class StubWorker {
  static all: StubWorker[] = [];
  readonly sent: ({ id: number; address: string; ratio: number } | { drop: number })[] = [];
  ended = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    StubWorker.all.push(this);
  }
  postMessage(message: { id: number; address: string; ratio: number } | { drop: number }) {
    this.sent.push(message);
  }
  terminate() {
    this.ended = true;
  }
  /** Answers its last picture: its box, then its bitmap. */
  answer(bitmap: unknown = { close: vi.fn() }, box = { width: 10, height: 10 }) {
    const { id } = [...this.sent].reverse().find((ask) => 'id' in ask) as { id: number };
    this.onmessage?.({ data: { id, box } });
    this.onmessage?.({ data: { id, bitmap } });
  }
}

const sentTo = () => StubWorker.all.map((worker) => worker.sent.flatMap((ask) => ('address' in ask ? [ask.address] : [])));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('pictureDecoder with its workers', () => {
  let decodePicture: typeof import('../src/social/pictureDecoder').decodePicture;
  beforeEach(async () => {
    StubWorker.all = [];
    vi.stubGlobal('Worker', StubWorker);
    vi.resetModules();
    ({ decodePicture } = await import('../src/social/pictureDecoder'));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('decodes three at a time, each in a worker of its own, the newest asked first, and never one whose row left meanwhile', async () => {
    const rows = ['a', 'b', 'c', 'd', 'e', 'f'].map((address) => ({ address, leaving: new AbortController() }));
    const answers = rows.map(({ address, leaving }) => decodePicture(address, 1, leaving.signal).catch(() => 'dropped'));
    expect(sentTo()).toEqual([['a'], ['b'], ['c']]);
    rows[3].leaving.abort();
    StubWorker.all[1].answer();
    await settle();
    // The worker done takes the newest still wanted: no new worker.
    expect(sentTo()).toEqual([['a'], ['b', 'f'], ['c']]);
    StubWorker.all[0].answer();
    await settle();
    expect(sentTo()).toEqual([['a', 'e'], ['b', 'f'], ['c']]);
    expect(await answers[3]).toBe('dropped');
    await expect(answers[1]).resolves.toBeDefined();
  });

  it('a row the player sees goes before newer rows drawn past the view', async () => {
    const seen = new Set(['d']);
    const answers = ['a', 'b', 'c', 'd', 'e', 'f'].map((address) => decodePicture(address, 1, undefined, undefined, () => seen.has(address)));
    StubWorker.all[0].answer();
    await settle();
    expect(sentTo()[0]).toEqual(['a', 'd']);
    // Once it scrolled out of view, the newest goes first again.
    seen.delete('d');
    seen.add('e');
    StubWorker.all[1].answer();
    StubWorker.all[2].answer();
    await settle();
    expect(sentTo().slice(1)).toEqual([
      ['b', 'e'],
      ['c', 'f'],
    ]);
    for (const worker of StubWorker.all) worker.answer();
    await Promise.all(answers);
  });

  it('a row that leaves while its picture is decoded has its worker told; its late answer is given back unseen and the worker takes the next', async () => {
    const rows = ['a', 'b', 'c'].map((address) => ({ address, leaving: new AbortController() }));
    const answers = rows.map(({ address, leaving }) => decodePicture(address, 2, leaving.signal));
    decodePicture('d', 2);
    const [first] = StubWorker.all;
    rows[0].leaving.abort();
    await expect(answers[0]).rejects.toThrow();
    expect(first.sent).toEqual([{ id: 1, address: 'a', ratio: 2 }, { drop: 1 }]);
    // Its place stays taken until the worker answers: no fourth worker.
    expect(StubWorker.all).toHaveLength(3);
    const late = { close: vi.fn() };
    first.onmessage?.({ data: { id: 1, bitmap: late } });
    await settle();
    expect(late.close).toHaveBeenCalled();
    expect(first.ended).toBe(false);
    expect(first.sent.at(-1)).toEqual({ id: 4, address: 'd', ratio: 2 });
    StubWorker.all[1].answer();
    await expect(answers[1]).resolves.toBeDefined();
  });

  it('every row showing the picture hears its box as soon as it is read, then gets its bitmap, given back after its turn', async () => {
    vi.useFakeTimers();
    const boxes: unknown[] = [];
    const first = decodePicture('a', 1, undefined, (box) => boxes.push(['first', box]));
    const [worker] = StubWorker.all;
    const box = { width: 180, height: 240 };
    worker.onmessage?.({ data: { id: 1, box } });
    // A row drawn again meanwhile shares it and hears the box at once.
    const again = decodePicture('a', 1, undefined, (shown) => boxes.push(['again', shown]));
    expect(boxes).toEqual([
      ['first', box],
      ['again', box],
    ]);
    expect(StubWorker.all).toHaveLength(1);
    const bitmap = { close: vi.fn() };
    worker.onmessage?.({ data: { id: 1, bitmap } });
    expect(await first).toBe(bitmap);
    expect(await again).toBe(bitmap);
    expect(bitmap.close).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    expect(bitmap.close).toHaveBeenCalled();
    // Idle, the worker ends after a while.
    expect(worker.ended).toBe(false);
    await vi.advanceTimersByTimeAsync(10000);
    expect(worker.ended).toBe(true);
  });
});
