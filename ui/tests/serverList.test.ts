import { describe, expect, it } from 'vitest';
import {
  catalogSignature,
  orderServerEntries,
  pinnedSignature,
  reorderStep,
  unreadBadgeText,
} from '../src/shell/serverList';
import { instance, profile } from './kit/records';

const keys = (list: string[]) => list.map((key) => ({ key }));

describe('server list order', () => {
  it.each([
    { name: 'no order keeps the built order', entries: ['a', 'b', 'c'], hidden: [], order: [], shown: ['a', 'b', 'c'] },
    { name: 'ordered keys first, in the order', entries: ['a', 'b', 'c'], hidden: [], order: ['c', 'a'], shown: ['c', 'a', 'b'] },
    { name: 'unordered keys keep their built order, last', entries: ['a', 'b', 'c', 'd'], hidden: [], order: ['d'], shown: ['d', 'a', 'b', 'c'] },
    { name: 'hidden keys are dropped', entries: ['a', 'b', 'c'], hidden: ['b'], order: ['c', 'b', 'a'], shown: ['c', 'a'] },
    { name: 'stale keys in the order change nothing', entries: ['a', 'b'], hidden: ['gone'], order: ['gone', 'b', 'a'], shown: ['b', 'a'] },
  ])('$name', ({ entries, hidden, order, shown }) => {
    expect(orderServerEntries(keys(entries), hidden, order).map((e) => e.key)).toEqual(shown);
  });
});

describe('reorder step', () => {
  it.each([
    { name: 'A onto B (down) lands after B', order: [], known: ['A', 'B', 'C'], d: 'A', h: 'B', next: ['B', 'A', 'C'] },
    { name: 'C onto A (up) lands before A', order: [], known: ['A', 'B', 'C'], d: 'C', h: 'A', next: ['C', 'A', 'B'] },
    { name: 'A onto C passes B', order: [], known: ['A', 'B', 'C'], d: 'A', h: 'C', next: ['B', 'C', 'A'] },
    { name: 'works from the stored order', order: ['C', 'B', 'A'], known: ['A', 'B', 'C'], d: 'A', h: 'B', next: ['C', 'A', 'B'] },
    { name: 'known keys missing from the order follow it', order: ['B'], known: ['A', 'B', 'C'], d: 'C', h: 'B', next: ['C', 'B', 'A'] },
    { name: 'stale keys leave the order', order: ['gone', 'B', 'A'], known: ['A', 'B'], d: 'A', h: 'B', next: ['A', 'B'] },
    { name: 'same key: nothing', order: [], known: ['A', 'B'], d: 'A', h: 'A', next: null },
    { name: 'unknown hovered key: nothing', order: [], known: ['A', 'B'], d: 'A', h: 'X', next: null },
  ])('$name', ({ order, known, d, h, next }) => {
    expect(reorderStep(order, known, d, h)).toEqual(next);
  });
});

describe('signatures', () => {
  it('catalog: ids and endpoints only, absent parts empty', () => {
    const a = profile('a', { server: { host: 'mc.a', port: 25570 } });
    const b = profile('b', { server: null });
    expect(catalogSignature([a, b])).toBe('a:mc.a:25570|b::');
    expect(catalogSignature([{ ...a, name: 'Autre nom', pack: { version: '9', manifest: null } }, b])).toBe(catalogSignature([a, b]));
    expect(catalogSignature([a, { ...b, server: { host: 'mc.b', port: null } }])).toBe('a:mc.a:25570|b:mc.b:');
  });

  it('pinned: ids, hosts and ports', () => {
    expect(pinnedSignature([instance('x'), instance('y', { serverHost: 'play.y', serverPort: 25566 })])).toBe(
      'x::|y:play.y:25566',
    );
  });
});

describe('social badge', () => {
  it.each([
    [0, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
  ])('%i unread shows %s', (count, text) => {
    expect(unreadBadgeText(count)).toBe(text);
  });
});
