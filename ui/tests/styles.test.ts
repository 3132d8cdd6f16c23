// Every stylesheet is in one bundle: a class styled without a page scope in two files gets the
// look of whichever comes later, on every page. A shared class has one rule in one file; a page
// that wants another look scopes it under its own page class.
import { describe, expect, it } from 'vitest';

// Every stylesheet of the launcher page, as text.
const STYLESHEETS = import.meta.glob<string>('../src/**/*.css', { query: '?raw', import: 'default', eager: true });

/** The class of each selector that is one class alone (`.x`, `.x:hover`): not under a page, not a variant (`.x.y`). */
function unscopedClasses(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const classes: string[] = [];
  for (const match of text.matchAll(/([^{}]+)\{/g)) {
    const prelude = match[1].trim();
    if (prelude.startsWith('@')) continue;
    for (const selector of prelude.split(',')) {
      const compound = selector.trim();
      const only = /^\.([A-Za-z0-9_-]+)(?:[:[][^\s>+~.]*)?$/.exec(compound);
      if (only) classes.push(only[1]);
    }
  }
  return classes;
}

describe('stylesheets', () => {
  it('reads only unscoped single-class selectors', () => {
    expect(unscopedClasses('.a, .b:hover, .page .c, .d > .e, .f.g { x: 1 } @media (x) { .h { y: 2 } }')).toEqual(['a', 'b', 'h']);
  });

  it('style each class without a page scope in one file only', () => {
    const files = new Map<string, Set<string>>();
    for (const [path, css] of Object.entries(STYLESHEETS)) {
      for (const name of unscopedClasses(css)) {
        if (!files.has(name)) files.set(name, new Set());
        files.get(name)!.add(path.replace('../src/', ''));
      }
    }
    const shared = [...files].filter(([, where]) => where.size > 1).map(([name, where]) => `${name}: ${[...where].join(', ')}`);
    expect(shared).toEqual([]);
  });
});
