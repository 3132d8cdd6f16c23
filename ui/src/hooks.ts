import { useEffect, useRef, type RefObject } from 'react';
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
 */
export function busyRunner(
  alive: RefObject<boolean>,
  setBusy: (busy: boolean) => void,
  setError: (text: string) => void,
): (work: () => Promise<void>) => Promise<void> {
  return async (work) => {
    setBusy(true);
    setError('');
    try {
      await work();
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setBusy(false);
    }
  };
}
