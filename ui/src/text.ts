// Texts cut by whole characters. Limits count Unicode scalar values, as the core and the services
// do; a cut by UTF-16 units would leave half of an emoji, which no JSON reader takes whole.

// With the u flag a pair is one code point: only a surrogate standing alone matches.
const LONE_SURROGATE = /[\uD800-\uDFFF]/u;

/**
 * The first `max` characters of `text`. A pair of surrogates is one character and is never split;
 * a lone surrogate already in the text counts as one character and comes out as U+FFFD, so the
 * result is always well-formed.
 */
export function cutText(text: string, max: number): string {
  if (text.length <= max && !LONE_SURROGATE.test(text)) return text;
  let out = '';
  let count = 0;
  // The string iterator steps by code point and yields a lone surrogate on its own.
  for (const char of text) {
    if (count >= max) break;
    out += LONE_SURROGATE.test(char) ? '\uFFFD' : char;
    count += 1;
  }
  return out;
}

/** The text with any lone surrogate as U+FFFD: what a command can carry whole. */
export const wellFormed = (text: string): string => cutText(text, Number.POSITIVE_INFINITY);

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/** The last `max` characters of `text`, by the same count and with the same care as `cutText`. */
export function lastChars(text: string, max: number): string {
  let start = text.length;
  for (let count = 0; start > 0 && count < max; count += 1) {
    const pair = start >= 2 && isLow(text.charCodeAt(start - 1)) && isHigh(text.charCodeAt(start - 2));
    start -= pair ? 2 : 1;
  }
  const kept = start === 0 ? text : text.slice(start);
  return LONE_SURROGATE.test(kept) ? kept.replace(/[\uD800-\uDFFF]/gu, '\uFFFD') : kept;
}
