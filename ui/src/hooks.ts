import { useCallback, useEffect, useMemo, useRef, type Dispatch, type RefObject, type SetStateAction } from 'react';
import { errorText } from './records';

/** False once the view has unmounted: late answers check it and change nothing. */
export function useAliveRef(): RefObject<boolean> {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}

/**
 * The previous state when a refresh answered the same data: React then skips the render, so a
 * timer that finds nothing new costs no work on screen.
 */
export function keepIfSame<T>(previous: T, next: T): T {
  return JSON.stringify(previous) === JSON.stringify(next) ? previous : next;
}

/** The latest value, for listeners and timers that outlive the render that created them. */
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

/**
 * A runner of actions under a busy flag: the flag is set and the error line cleared before the
 * work, a failure becomes the error text, and once the view has unmounted neither changes again.
 * While one action runs, another is dropped: the ref holds from the first press, before React has
 * drawn the disabled button, so a double click or a second Enter acts once.
 */
export function useBusyRunner(
  alive: RefObject<boolean>,
  setBusy: (busy: boolean) => void,
  setError: (text: string) => void,
): (work: () => Promise<void>) => Promise<void> {
  const running = useRef(false);
  return async (work) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await work();
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      running.current = false;
      if (alive.current) setBusy(false);
    }
  };
}

/**
 * Runs an action unless the same one (by key) has not ended: the mark is taken at the first press,
 * before React has drawn a disabled button, so a double click or a second Enter sends once.
 */
export function useSingleRun(): (key: string, work: () => Promise<void>) => Promise<void> {
  const running = useRef(new Set<string>());
  return useCallback(async (key: string, work: () => Promise<void>) => {
    if (running.current.has(key)) return;
    running.current.add(key);
    try {
      await work();
    } finally {
      running.current.delete(key);
    }
  }, []);
}

/**
 * The refusal one action shows on a page's line, taken back by that action's next success, so an
 * old "PNG invalide." does not stand over a cover that went through. A text another action put
 * there meanwhile stays.
 */
export function useRefusalLine(setLine: Dispatch<SetStateAction<string>>): {
  refuse: (text: string) => void;
  succeeded: () => void;
} {
  const shown = useRef<string | null>(null);
  return useMemo(
    () => ({
      refuse: (text: string) => {
        shown.current = text;
        setLine(text);
      },
      succeeded: () => {
        const text = shown.current;
        shown.current = null;
        if (text !== null) setLine((line) => (line === text ? '' : line));
      },
    }),
    [setLine],
  );
}

/**
 * A click handler for a button that adds a copy: it acts on the first click of a multi-click only.
 * The second click of a double click (its `detail` above 1) is the same gesture, and an addition
 * that ends within milliseconds leaves no running mark to stop it. A key press has `detail` 0; a
 * later, separate press acts again.
 */
export function onFirstClick<E extends { detail: number }>(act: (event: E) => void): (event: E) => void {
  return (event) => {
    if (event.detail > 1) return;
    act(event);
  };
}
