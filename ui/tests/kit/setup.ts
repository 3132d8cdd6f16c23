import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';

// The shell writes its background failures to the console with the "[PELLUX]" prefix: tests spy
// on them; anything else still reaches the real console.
const realError = console.error.bind(console);
const realWarn = console.warn.bind(console);

// Testing Library's async wrapper lets a 0 ms timer pass after each user action; under fake
// timers it advances them through a global `jest`, which vitest does not define.
Object.assign(globalThis, { jest: { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) } });

beforeEach(() => {
  localStorage.clear();
  const root = document.documentElement;
  root.removeAttribute('style');
  root.removeAttribute('data-pellux-theme-mode');
  root.removeAttribute('data-pellux-cursor');
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
    if (!String(args[0]).startsWith('[PELLUX]')) realError(...args);
  });
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => {
    if (!String(args[0]).startsWith('[PELLUX]')) realWarn(...args);
  });
  // jsdom lays nothing out, so it cannot scroll.
  Element.prototype.scrollIntoView = vi.fn();
  Element.prototype.scrollTo = vi.fn();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
