import { describe, expect, it } from 'vitest';
import { cutText, lastChars, wellFormed as madeWellFormed } from '../src/text';

const EMOJI = '😀'; // U+1F600: two UTF-16 units
const FLAG = '🇫🇷'; // two regional indicators: two characters, four units
const E_ACUTE = 'e\u0301'; // e and a combining acute accent: two characters
const HIGH = '\uD83D';
const LOW = '\uDE00';

// Well-formed: no lone surrogate anywhere.
const wellFormed = (text: string) => !/(?:[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF])/.test(text);

describe('cutText', () => {
  const a = (n: number) => 'a'.repeat(n);

  it.each([
    // An emoji as the last allowed character stays whole; one past the limit goes whole.
    ['emoji at character 40 of 40', a(39) + EMOJI, 40, a(39) + EMOJI],
    ['emoji at character 41 of 40', a(40) + EMOJI, 40, a(40)],
    ['emoji at character 80', a(79) + EMOJI + 'b', 80, a(79) + EMOJI],
    ['emoji at character 300', a(299) + EMOJI + ' fin', 300, a(299) + EMOJI],
    ['emojis only', EMOJI.repeat(5), 3, EMOJI.repeat(3)],
    ['emoji across character 4000', a(3999) + EMOJI + EMOJI, 4000, a(3999) + EMOJI],
    // Combining marks are characters of their own.
    ['combining mark at the limit', a(31) + E_ACUTE, 32, a(31) + 'e'],
    ['combining mark inside', E_ACUTE + a(30), 32, E_ACUTE + a(30)],
    // A flag is two scalar values: the cut may part them, never a surrogate pair.
    ['flag across the limit', a(39) + FLAG, 40, a(39) + '🇫'],
    ['flag inside the limit', a(38) + FLAG, 40, a(38) + FLAG],
    ['short text', 'Ciel', 40, 'Ciel'],
    ['empty text', '', 40, ''],
    ['limit 0', EMOJI, 0, ''],
    // A lone surrogate already there counts as one character and comes out as U+FFFD.
    ['lone high surrogate inside', 'ab' + HIGH + 'cd', 40, 'ab\uFFFDcd'],
    ['lone low surrogate at the limit', a(39) + LOW + 'x', 40, a(39) + '\uFFFD'],
    ['reversed pair', LOW + HIGH, 40, '\uFFFD\uFFFD'],
    ['lone high surrogate at the end', a(3) + HIGH, 4, a(3) + '\uFFFD'],
  ])('%s', (_what, text, max, expected) => {
    const cut = cutText(text, max);
    expect(cut).toBe(expected);
    expect(wellFormed(cut)).toBe(true);
    expect([...cut].length).toBeLessThanOrEqual(max);
  });

  it.each([40, 80, 100, 255, 300])('never leaves half of a pair at %i, wherever the emoji stands', (max) => {
    for (let before = max - 3; before <= max + 1; before += 1) {
      const cut = cutText(a(before) + EMOJI + FLAG + a(5), max);
      expect(wellFormed(cut)).toBe(true);
      expect([...cut].length).toBe(max);
    }
  });
});

describe('lastChars', () => {
  const a = (n: number) => 'a'.repeat(n);

  it.each([
    ['emoji across the start of the window', EMOJI + a(11999), 12000, EMOJI + a(11999)],
    ['emoji just outside the window', EMOJI + a(12000), 12000, a(12000)],
    ['short text', 'ligne\n', 12000, 'ligne\n'],
    ['flag across the start', FLAG + a(3), 4, '🇷' + a(3)],
    ['lone low surrogate kept', LOW + a(2), 3, '\uFFFD' + a(2)],
    ['lone high surrogate at the end', a(2) + HIGH, 2, 'a\uFFFD'],
  ])('%s', (_what, text, max, expected) => {
    const kept = lastChars(text, max);
    expect(kept).toBe(expected);
    expect(wellFormed(kept)).toBe(true);
  });
});

describe('wellFormed (the page helper)', () => {
  it.each([
    ['whole text', `a${EMOJI}${FLAG}`, `a${EMOJI}${FLAG}`],
    ['lone surrogates', `${HIGH}a${LOW}`, '\uFFFDa\uFFFD'],
  ])('%s', (_what, text, expected) => {
    expect(madeWellFormed(text)).toBe(expected);
  });
});
