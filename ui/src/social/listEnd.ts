import { useCallback, useRef } from 'react';
import type { FlatIndexLocationWithAlign, VirtuosoHandle } from 'react-virtuoso';
import { useLatest } from '../hooks';

// New rows send the windowed list to its end with a glide of this module's own (the list's would
// start late, and go again for its target, after the player took over), aimed at an end estimated
// before the new rows were measured; a picture, a card or a skin whose height comes later leaves it
// short. This keeps the end in view while the player has not scrolled away, whatever the rows do;
// once he has, the row he reads keeps its place when rows above it change height. His scroll
// during a glide stops it where it is.
//
// The engine's own Home, End, PageUp and PageDown aim at a place measured before the rows near it
// are, and the list's correction for rows measured above the view cuts their glide: the list takes
// these keys over and aims at a row through the list's own scroll to an index, which holds that
// correction back while it glides, then goes on until the row is where it should be.

/** A scroll with no event for this long has ended. */
const SETTLE_MS = 150;
/** A smooth scroll asked of the list may take this long to start moving. */
const GLIDE_START_MS = 400;
/** The list's own smooth scroll takes its target as reached this long after it started. */
const LIST_GLIDE_MS = 1200;
/** Scroll events this soon after the player's wheel, keys or touch are his. */
const PLAYER_MS = 1000;
/** Sub-pixel layout leaves the end a fraction of a pixel away. */
const END_SLACK_PX = 2;
/** The engine's page: four fifths of the view. */
const PAGE_FRACTION = 0.8;
/** A place that still moves after this many tries is left where the list stands. */
const MAX_TRIES = 12;
/** The keys with which the engine scrolls a focused box. */
const SCROLL_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', ' ', 'PageUp', 'PageDown', 'Home', 'End']);

/** Row `index` with its top `top` px below the top of the view. */
interface Place {
  index: number;
  top: number;
  tries: number;
}

export interface ListEndWatch {
  /** New rows: the list goes to its end, whatever the player did. */
  follow: (smooth: boolean) => void;
  /**
   * The list measured rows of a new height. Called once the list has taken their sizes: moving the
   * scroller before would make it place its rows by the old ones.
   */
  resized: () => void;
  stop: () => void;
}

/**
 * Watches a react-virtuoso scroller: its box of rows, and the rows' `data-index`. `scrollToIndex` is
 * the list's own, which knows the rows' measured heights.
 */
export function watchListEnd(
  scroller: HTMLElement,
  motion: () => boolean,
  scrollToIndex: (location: FlatIndexLocationWithAlign) => void,
): ListEndWatch {
  let pinned = true;
  let gliding = false;
  // The place a key sent the list to, until it is there.
  let seeking: Place | null = null;
  // Until when a smooth scroll of the list's own may still go again for its target.
  let listGlideUntil = 0;
  let playerAt = 0;
  let held = false;
  let settleTimer: ReturnType<typeof setTimeout> | undefined;
  let followFrame = 0;
  let anchor: { index: string; top: number } | null = null;

  const atEnd = () => scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop <= END_SLACK_PX;
  const byPlayer = () => held || Date.now() - playerAt < PLAYER_MS;
  const viewTop = () => scroller.getBoundingClientRect().top;
  // The list hides its rows while it places them at its end on opening: moving it then would
  // stop it short of its place.
  const rows = scroller.querySelector<HTMLElement>('[data-testid="virtuoso-item-list"]');
  const placing = () => rows?.style.visibility === 'hidden';

  // The first row whose box reaches into the view, and where it sits.
  const markAnchor = () => {
    const top = viewTop();
    anchor = null;
    for (const row of scroller.querySelectorAll<HTMLElement>('[data-index]')) {
      const box = row.getBoundingClientRect();
      if (box.bottom > top) {
        anchor = { index: row.dataset.index ?? '', top: box.top - top };
        return;
      }
    }
  };
  // The row that holds the line `y` px below the top of the view.
  const rowAt = (y: number): Place | null => {
    const top = viewTop();
    for (const row of scroller.querySelectorAll<HTMLElement>('[data-index]')) {
      const box = row.getBoundingClientRect();
      if (box.bottom - top > y) return { index: Number(row.dataset.index), top: box.top - top, tries: 0 };
    }
    return null;
  };
  const holdAnchor = () => {
    if (!anchor) return;
    const row = scroller.querySelector<HTMLElement>(`[data-index="${anchor.index}"]`);
    if (!row) return;
    const moved = row.getBoundingClientRect().top - viewTop() - anchor.top;
    if (Math.abs(moved) >= 1) scroller.scrollTop += moved;
  };

  const armSettle = (ms: number) => {
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settle, ms);
  };
  const toEnd = (smooth: boolean) => {
    playerAt = 0;
    if (smooth) {
      gliding = true;
      armSettle(GLIDE_START_MS);
      scroller.scrollTo({ top: scroller.scrollHeight, behavior: 'smooth' });
    } else {
      scroller.scrollTop = scroller.scrollHeight;
    }
  };
  const seek = (place: Place, smooth: boolean) => {
    seeking = place;
    gliding = smooth;
    if (smooth) listGlideUntil = Date.now() + LIST_GLIDE_MS;
    armSettle(smooth ? GLIDE_START_MS : SETTLE_MS);
    scrollToIndex({ index: place.index, align: 'start', offset: -place.top, behavior: smooth ? 'smooth' : 'auto' });
  };
  // How far the list still is from the place sought, in px to scroll down; 0 once there or
  // stopped by its own ends; null when the row is not drawn.
  const leftTo = (place: Place): number | null => {
    const row = scroller.querySelector<HTMLElement>(`[data-index="${place.index}"]`);
    if (!row) return null;
    const left = row.getBoundingClientRect().top - viewTop() - place.top;
    if (Math.abs(left) < 1 || (left < 0 && scroller.scrollTop <= 0) || (left > 0 && atEnd())) return 0;
    return left;
  };
  // A scroll has ended: one aimed at a place that moved since goes on to the real one, smoothly
  // after a glide, at once otherwise.
  function settle() {
    const glided = gliding;
    gliding = false;
    if (seeking) {
      const place = seeking;
      if (leftTo(place) === 0 || place.tries >= MAX_TRIES) {
        seeking = null;
        pinned = atEnd();
        if (!pinned) markAnchor();
      } else {
        place.tries += 1;
        seek(place, glided && motion());
      }
      return;
    }
    if (pinned && !placing() && !atEnd()) toEnd(glided && motion());
  }
  // The player's own scrolling wins over any glide. The engine's smooth scroll runs on until
  // another scroll replaces it. The list's own (a key's) goes again for its target once it takes
  // it as reached, which it does a second after it started, wherever it is: asked for the place it
  // stands at, it has nothing left to go on to.
  const halt = () => {
    const listGliding = Date.now() < listGlideUntil;
    if (!gliding && !seeking && !listGliding) return;
    gliding = false;
    seeking = null;
    listGlideUntil = 0;
    clearTimeout(settleTimer);
    scroller.scrollTo({ top: scroller.scrollTop, behavior: 'instant' });
    const here = listGliding ? rowAt(0) : null;
    if (here) scrollToIndex({ index: here.index, align: 'start', offset: -here.top - 0.5, behavior: 'smooth' });
    pinned = atEnd();
    if (!pinned) markAnchor();
  };

  const onScroll = () => {
    if (seeking) {
      armSettle(SETTLE_MS);
      return;
    }
    if (byPlayer()) {
      pinned = atEnd();
      gliding = false;
    } else if (!pinned) {
      holdAnchor();
    }
    if (pinned) armSettle(SETTLE_MS);
    else markAnchor();
  };
  // Rows changed height, or the view did.
  const onResize = (rowsChanged: boolean) => {
    if (placing()) return;
    if (seeking) {
      if (!gliding) armSettle(SETTLE_MS);
    } else if (!pinned) {
      if (rowsChanged) holdAnchor();
    } else if (!gliding && !atEnd()) {
      toEnd(false);
    }
  };
  const markPlayer = () => {
    playerAt = Date.now();
  };
  const onInput = () => {
    markPlayer();
    halt();
  };
  // Keys on the list itself (not a field or a button in a row), without a modifier, as the engine
  // takes them: End follows the end as an arrival does; Home and the pages aim at a row.
  const onKey = (event: KeyboardEvent) => {
    if (!SCROLL_KEYS.has(event.key)) return;
    onInput();
    if (event.target !== scroller || event.defaultPrevented || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
    const smooth = motion();
    if (event.key === 'End') {
      event.preventDefault();
      pinned = true;
      anchor = null;
      playerAt = 0;
      toEnd(smooth);
    } else if (event.key === 'Home' || event.key === 'PageUp' || event.key === 'PageDown') {
      const view = scroller.clientHeight;
      const step = Math.round(view * PAGE_FRACTION);
      // A page takes the row at the edge it moves from to about the other edge.
      const place = event.key === 'Home' ? { index: 0, top: 0, tries: 0 } : event.key === 'PageUp' ? rowAt(0) : rowAt(view - 1);
      if (!place) return;
      event.preventDefault();
      if (event.key === 'PageUp') place.top += step;
      if (event.key === 'PageDown') place.top -= step;
      pinned = false;
      playerAt = 0;
      seek(place, smooth);
    }
  };
  // A press on the scrollbar scrolls; one on a row may only pick it.
  const onPress = (event: PointerEvent) => {
    held = true;
    markPlayer();
    if (event.target === scroller) halt();
  };
  const onRelease = () => {
    if (!held) return;
    held = false;
    markPlayer();
  };

  const inputs = ['wheel', 'touchmove'] as const;
  for (const type of inputs) scroller.addEventListener(type, onInput, { passive: true });
  scroller.addEventListener('touchstart', markPlayer, { passive: true });
  scroller.addEventListener('keydown', onKey);
  scroller.addEventListener('pointerdown', onPress);
  window.addEventListener('pointerup', onRelease);
  window.addEventListener('pointercancel', onRelease);
  scroller.addEventListener('scroll', onScroll, { passive: true });
  let viewHeight = scroller.clientHeight;
  const view = new ResizeObserver(() => {
    if (scroller.clientHeight === viewHeight) return;
    viewHeight = scroller.clientHeight;
    onResize(false);
  });
  view.observe(scroller);
  // The rows show once placed: from that first frame the end is in view, wherever the placing
  // stopped.
  let hidden = placing();
  const shown = new MutationObserver(() => {
    const was = hidden;
    hidden = placing();
    if (was && !hidden && pinned && !atEnd()) toEnd(false);
  });
  if (rows) shown.observe(rows, { attributes: true, attributeFilter: ['style'] });

  return {
    follow: (smooth) => {
      seeking = null;
      pinned = true;
      playerAt = 0;
      anchor = null;
      gliding = smooth;
      armSettle(GLIDE_START_MS);
      // Once the new rows are drawn; the player may have scrolled meanwhile.
      cancelAnimationFrame(followFrame);
      followFrame = requestAnimationFrame(() => {
        if (pinned && !byPlayer()) toEnd(smooth);
      });
    },
    resized: () => onResize(true),
    stop: () => {
      clearTimeout(settleTimer);
      cancelAnimationFrame(followFrame);
      view.disconnect();
      shown.disconnect();
      for (const type of inputs) scroller.removeEventListener(type, onInput);
      scroller.removeEventListener('touchstart', markPlayer);
      scroller.removeEventListener('keydown', onKey);
      scroller.removeEventListener('pointerdown', onPress);
      window.removeEventListener('pointerup', onRelease);
      window.removeEventListener('pointercancel', onRelease);
      scroller.removeEventListener('scroll', onScroll);
    },
  };
}

/** The list's scroller ref and its output rule, for a react-virtuoso list that opens at its end. */
export function useListEnd(reducedMotion: boolean) {
  const motion = useLatest(!reducedMotion);
  const listRef = useRef<VirtuosoHandle>(null);
  const watch = useRef<ListEndWatch | null>(null);
  const scrollerRef = useCallback(
    (scroller: HTMLElement | Window | null) => {
      watch.current?.stop();
      watch.current =
        scroller instanceof HTMLElement
          ? watchListEnd(
              scroller,
              () => motion.current,
              (location) => listRef.current?.scrollToIndex(location),
            )
          : null;
    },
    [motion],
  );
  // New rows: the list goes to its end, smoothly unless the desktop asks for less motion. The glide
  // is this module's, not the list's: the list's own would still start, and go again for its
  // target, after the player took over.
  const followOutput = useCallback(() => {
    watch.current?.follow(motion.current);
    return false as const;
  }, [motion]);
  const totalListHeightChanged = useCallback(() => watch.current?.resized(), []);
  return { listRef, scrollerRef, followOutput, totalListHeightChanged };
}
