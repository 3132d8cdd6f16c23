import { describe, expect, it } from 'vitest';
import { applyCursorToRoot, customCursorValue, cursorDrawRect, themeMode } from '../src/appearance';
import { STORAGE_KEYS } from '../src/storage';

describe('theme mode', () => {
  it.each([
    ['#f2f2f2', 'bw'],
    ['#F2F2F2', 'bw'],
    ['#8bd450', 'color'],
    ['#4da3ff', 'color'],
    ['not a colour', 'color'],
  ])('%s gives %s', (colour, mode) => {
    expect(themeMode(colour)).toBe(mode);
  });
});

describe('custom cursor', () => {
  it.each([
    { w: 64, h: 32, drawn: { x: 2, y: 2, width: 28, height: 14 } },
    { w: 16, h: 16, drawn: { x: 2, y: 2, width: 16, height: 16 } },
    { w: 1, h: 100, drawn: { x: 2, y: 2, width: 1, height: 28 } },
    { w: 300, h: 1, drawn: { x: 2, y: 2, width: 28, height: 1 } },
    { w: 28, h: 28, drawn: { x: 2, y: 2, width: 28, height: 28 } },
    { w: 57, h: 40, drawn: { x: 2, y: 2, width: 28, height: 20 } },
  ])('an image of $w x $h is drawn at $drawn.width x $drawn.height', ({ w, h, drawn }) => {
    expect(cursorDrawRect(w, h)).toEqual(drawn);
  });

  it('builds the CSS value from the image, else auto', () => {
    expect(customCursorValue('data:image/png;base64,AAA')).toBe('url("data:image/png;base64,AAA") 4 4, auto');
    expect(customCursorValue(null)).toBe('auto');
  });

  it('restores the stored image when the custom style comes back', () => {
    localStorage.setItem(STORAGE_KEYS.cursorCustom, 'data:image/png;base64,STORED');
    const root = document.documentElement;
    applyCursorToRoot('custom', 'data:image/png;base64,NEW');
    expect(root.style.getPropertyValue('--pellux-custom-cursor')).toBe('url("data:image/png;base64,NEW") 4 4, auto');
    applyCursorToRoot('banana');
    expect(root.getAttribute('data-pellux-cursor')).toBe('banana');
    expect(root.style.getPropertyValue('--pellux-custom-cursor')).toContain('NEW');
    applyCursorToRoot('custom');
    expect(root.style.getPropertyValue('--pellux-custom-cursor')).toBe('url("data:image/png;base64,STORED") 4 4, auto');
  });
});
