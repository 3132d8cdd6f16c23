import { useCallback, useRef } from 'react';
import { useLatest } from '../hooks';

// The windowed list follows its end only for a moment after the number of rows changed, and aims a
// smooth scroll at an end estimated before the new rows were measured; a picture, a card or a skin
// whose height comes later leaves it short. This keeps the end in view while the player has not
// scrolled away, whatever the rows do; once he has, the row he reads keeps its place when rows
// above it change height.

/** A scroll with no event for this long has ended. */
const SETTLE_MS = 150;
/** A smooth scroll asked of the list may take this long to start moving. */
const GLIDE_START_MS = 400;
/** Scroll events this soon after the player's wheel, keys or touch are his. */
const PLAYER_MS = 1000;
/** Sub-pixel layout leaves the end a fraction of a pixel away. */
const END_SLACK_PX = 2;

export interface ListEndWatch {
  /** The list scrolls to its end for new rows: it is at its end again, whatever the player did. */
  follow: (smooth: boolean) => void;
  /**
   * The list measured rows of a new height. Called once the list has taken their sizes: moving the
   * scroller before would make it place its rows by the old ones.
   */
  resized: () => void;
  stop: () => void;
}

/** Watches a react-virtuoso scroller: its box of rows, and the rows' `data-index`. */
export function watchListEnd(scroller: HTMLElement, motion: () => boolean): ListEndWatch {
  let pinned = true;
  let gliding = false;
  let playerAt = 0;
  let held = false;
  let settleTimer: ReturnType<typeof setTimeout> | undefined;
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
  // A scroll has ended: one aimed at an end that moved since goes on to the real one, smoothly
  // after the glide of an arrival, at once otherwise.
  function settle() {
    const glided = gliding;
    gliding = false;
    if (pinned && !placing() && !atEnd()) toEnd(glided && motion());
  }

  const onScroll = () => {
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
    if (!pinned) {
      if (rowsChanged) holdAnchor();
    } else if (!gliding && !atEnd()) {
      toEnd(false);
    }
  };
  const onInput = () => {
    playerAt = Date.now();
  };
  const onPress = () => {
    held = true;
    onInput();
  };
  const onRelease = () => {
    if (!held) return;
    held = false;
    onInput();
  };

  const inputs = ['wheel', 'touchstart', 'touchmove', 'keydown'] as const;
  for (const type of inputs) scroller.addEventListener(type, onInput, { passive: true });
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
      pinned = true;
      playerAt = 0;
      anchor = null;
      gliding = smooth;
      armSettle(GLIDE_START_MS);
    },
    resized: () => onResize(true),
    stop: () => {
      clearTimeout(settleTimer);
      view.disconnect();
      shown.disconnect();
      for (const type of inputs) scroller.removeEventListener(type, onInput);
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
  const watch = useRef<ListEndWatch | null>(null);
  const scrollerRef = useCallback(
    (scroller: HTMLElement | Window | null) => {
      watch.current?.stop();
      watch.current = scroller instanceof HTMLElement ? watchListEnd(scroller, () => motion.current) : null;
    },
    [motion],
  );
  // New rows: the list goes to its end, smoothly unless the desktop asks for less motion.
  const followOutput = useCallback(() => {
    const smooth = motion.current;
    watch.current?.follow(smooth);
    return smooth ? ('smooth' as const) : ('auto' as const);
  }, [motion]);
  const totalListHeightChanged = useCallback(() => watch.current?.resized(), []);
  return { scrollerRef, followOutput, totalListHeightChanged };
}
