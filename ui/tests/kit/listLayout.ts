// jsdom lays nothing out: this stands in for the browser's layout under a windowed list. The
// list's scroller is `view` px high, each row as high as `rowHeight` says, the content as high as
// the list's spacers and rows; scrolling moves the scroller and fires its scroll event, and size
// observers report after each change of the document, as the browser's do after a layout. With
// `glideMs`, a smooth scroll glides over that time, as the engine's does: any other scroll the page
// asks for replaces it, the player's wheel does not.
import { onTestFinished, vi } from 'vitest';
import { advance } from './render';

export interface ListLayout {
  /** The scroller's place, and the texts of the rows whose boxes are in view. */
  scroller: () => HTMLElement;
  inView: () => string[];
  /** Scrolls as a player does, by `dy` px: a turn of the wheel, then the move. */
  scrollBy: (dy: number) => void;
  /**
   * A key pressed on the focused element, then, unless the page took it, what the engine does for
   * it on a focused list: Home and End to its ends, the pages by four fifths of the view. Answers
   * whether the page took the key.
   */
  press: (key: string, modifiers?: { shiftKey?: boolean; ctrlKey?: boolean }) => boolean;
  atEnd: () => boolean;
}

export interface ListLayoutOptions {
  /** How long a smooth scroll takes; 0: at once. */
  glideMs?: number;
}

const FRAME_MS = 16;

const px = (value: string) => Number.parseFloat(value) || 0;

export function installListLayout(rowHeight: (row: HTMLElement) => number, view = 400, { glideMs = 0 }: ListLayoutOptions = {}): ListLayout {
  const places = new WeakMap<Element, number>();
  const glides = new WeakMap<Element, ReturnType<typeof setInterval>>();
  const isScroller = (el: Element) => el instanceof HTMLElement && el.dataset.virtuosoScroller !== undefined;
  // The scroller and the box inside it that fills its view.
  const isView = (el: HTMLElement) => isScroller(el) || el.dataset.viewportType !== undefined;
  const height = (el: Element): number => {
    if (!(el instanceof HTMLElement)) return 0;
    if (isView(el)) return view;
    if (el.dataset.index !== undefined) return rowHeight(el);
    if (el.dataset.testid === 'virtuoso-item-list') {
      return px(el.style.paddingTop) + px(el.style.paddingBottom) + [...el.children].reduce((sum, row) => sum + height(row), 0);
    }
    return 0;
  };
  const contentHeight = (scroller: Element) => {
    const list = scroller.querySelector('[data-testid="virtuoso-item-list"]');
    return list ? Math.max(view, height(list)) : view;
  };
  const place = (el: Element) => places.get(el) ?? 0;
  // Where a row sits against the top of the view: the list's spacer and the rows before it, less
  // the scroller's place.
  const rowTop = (row: HTMLElement): number => {
    const list = row.parentElement;
    const scroller = row.closest('[data-virtuoso-scroller]');
    if (!list || !scroller) return 0;
    let y = px(list.style.paddingTop);
    for (const before of list.children) {
      if (before === row) break;
      y += height(before);
    }
    return y - place(scroller);
  };
  const moveTo = (el: Element, top: number) => {
    const clamped = Math.max(0, Math.min(top, contentHeight(el) - view));
    if (clamped === place(el)) return;
    places.set(el, clamped);
    el.dispatchEvent(new Event('scroll'));
  };
  const stopGlide = (el: Element) => {
    clearInterval(glides.get(el));
    glides.delete(el);
  };
  // The page's scroll: a smooth one glides to where it aimed when it started.
  const scrollAs = (el: Element, top: number, behavior: ScrollBehavior | undefined) => {
    stopGlide(el);
    if (behavior !== 'smooth' || glideMs === 0) {
      moveTo(el, top);
      return;
    }
    const from = place(el);
    const frames = Math.max(1, Math.round(glideMs / FRAME_MS));
    let frame = 0;
    glides.set(
      el,
      setInterval(() => {
        frame += 1;
        if (frame >= frames) stopGlide(el);
        moveTo(el, from + ((top - from) * frame) / frames);
      }, FRAME_MS),
    );
  };

  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return height(this);
  });
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
    return this instanceof HTMLElement && isView(this) ? view : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return isView(this) || this.dataset.index !== undefined ? 600 : 0;
  });
  const realRect = Element.prototype.getBoundingClientRect;
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (!(this instanceof HTMLElement) || (!isView(this) && this.dataset.index === undefined)) return realRect.call(this);
    return DOMRect.fromRect({ x: 0, y: isView(this) ? 0 : rowTop(this), width: 600, height: height(this) });
  });
  // A browser resolves a list's gap between rows; jsdom leaves it blank.
  const realStyle = window.getComputedStyle.bind(window);
  vi.spyOn(window, 'getComputedStyle').mockImplementation((el, pseudo) => {
    const style = realStyle(el, pseudo);
    if (!style.rowGap) Object.defineProperty(style, 'rowGap', { value: 'normal' });
    return style;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetParent', 'get').mockImplementation(() => document.body);
  vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
    return isScroller(this) ? contentHeight(this) : 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
    return place(this);
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, top: number) {
    scrollAs(this, top, 'instant');
  });
  Element.prototype.scrollTo = vi.fn(function (this: Element, options?: ScrollToOptions | number) {
    if (typeof options === 'object' && options.top !== undefined) scrollAs(this, options.top, options.behavior);
  }) as Element['scrollTo'];
  Element.prototype.scrollBy = vi.fn(function (this: Element, options?: ScrollToOptions | number) {
    if (typeof options === 'object' && options.top !== undefined) scrollAs(this, place(this) + options.top, options.behavior);
  }) as Element['scrollBy'];

  // Observers report after the document changed, on the (fake) clock, as after a layout.
  const observers = new Set<StubResizeObserver>();
  class StubResizeObserver {
    readonly targets = new Set<Element>();
    constructor(private readonly callback: ResizeObserverCallback) {}
    observe(target: Element) {
      this.targets.add(target);
      observers.add(this);
      report();
    }
    unobserve(target: Element) {
      this.targets.delete(target);
    }
    disconnect() {
      this.targets.clear();
      observers.delete(this);
    }
    fire() {
      const entries = [...this.targets].filter((t) => t.isConnected).map((target) => ({ target }) as ResizeObserverEntry);
      if (entries.length) this.callback(entries, this as unknown as ResizeObserver);
    }
  }
  const report = () => {
    setTimeout(() => {
      for (const observer of [...observers]) observer.fire();
    }, 0);
  };
  vi.stubGlobal('ResizeObserver', StubResizeObserver);
  vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => setTimeout(() => run(performance.now()), 0));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
  const changes = new MutationObserver(report);
  changes.observe(document.body, { childList: true, subtree: true, characterData: true });
  onTestFinished(() => changes.disconnect());

  const scroller = () => document.querySelector<HTMLElement>('[data-virtuoso-scroller]')!;
  return {
    scroller,
    inView: () => {
      const el = scroller();
      const top = place(el);
      const list = el.querySelector<HTMLElement>('[data-testid="virtuoso-item-list"]')!;
      let y = px(list.style.paddingTop);
      const seen: string[] = [];
      for (const row of [...list.children]) {
        const h = height(row);
        if (y < top + view && y + h > top) seen.push(row.textContent ?? '');
        y += h;
      }
      return seen;
    },
    scrollBy: (dy) => {
      scroller().dispatchEvent(new WheelEvent('wheel', { deltaY: dy, bubbles: true }));
      moveTo(scroller(), place(scroller()) + dy);
    },
    press: (key, modifiers = {}) => {
      const target = document.activeElement ?? document.body;
      const taken = !target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers }));
      const el = scroller();
      if (taken || target !== el || modifiers.shiftKey || modifiers.ctrlKey) return taken;
      const page = Math.round(view * 0.8);
      const to = { Home: 0, End: contentHeight(el), PageUp: place(el) - page, PageDown: place(el) + page }[key];
      if (to !== undefined) scrollAs(el, to, 'smooth');
      return false;
    },
    atEnd: () => place(scroller()) >= contentHeight(scroller()) - view,
  };
}

/** Lets the list measure and place its rows: a few frames, each drawn before the next. */
export async function laidOut(): Promise<void> {
  for (let frame = 0; frame < 8; frame += 1) await advance(50);
}
