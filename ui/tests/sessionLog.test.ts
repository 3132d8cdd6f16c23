import { describe, expect, it } from 'vitest';
import { appendLine, firstLine, lineClass, MAX_LIVE_ITEMS, sessionAddress, splitLines } from '../src/logs/sessionLog';

describe('session log', () => {
  it.each([
    ['[12:00:01] [main/ERROR]: boom\n', 'err'],
    ['java.lang.IllegalStateException: x\n', 'err'],
    ['FATAL crash\n', 'err'],
    ['[main/WARN] warn and error\n', 'err'],
    ['[main/warn]: slow\n', 'warn'],
    ['[main/INFO]: ok\n', ''],
  ])('%j is classed %j', (text, cls) => {
    expect(lineClass(text)).toBe(cls);
  });

  it.each([
    ['', []],
    ['a\n', ['a\n']],
    ['a\nb\n', ['a\n', 'b\n']],
    ['a\r\n\nlast', ['a\r\n', '\n', 'last']],
  ])('splits %j into lines that join back', (text, lines) => {
    expect(splitLines(text)).toEqual(lines);
    expect(splitLines(text).join('')).toBe(text);
  });

  it('keeps the newest items only', () => {
    let items = [firstLine(1, 'a')];
    for (let i = 0; i < MAX_LIVE_ITEMS + 5; i += 1) items = appendLine(items, `${i}\n`);
    expect(items).toHaveLength(MAX_LIVE_ITEMS);
    expect(items[0]).toBe('5\n');
    expect(items.at(-1)).toBe(`${MAX_LIVE_ITEMS + 4}\n`);
  });

  it.each([
    ['?pelluxLogs=42&account=A%26B%23C', { pid: 42, account: 'A&B#C' }],
    ['?pelluxLogs=', { pid: 0, account: '' }],
    ['?pelluxLogs', { pid: 0, account: '' }],
  ])('reads %s', (search, address) => {
    expect(sessionAddress(search)).toEqual(address);
  });

  it('opens with the session line', () => {
    expect(firstLine(0, 'A&B')).toBe('Pellux Launcher — session 0 — A&B\n');
  });
});
