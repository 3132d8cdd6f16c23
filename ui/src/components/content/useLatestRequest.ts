import { useCallback, useEffect, useRef } from 'react';

/**
 * Hands out a ticket per request; only the latest ticket stays current, and none once the view has
 * unmounted. An answer checks its ticket, so a superseded or late one changes nothing.
 */
export function useLatestRequest(): () => () => boolean {
  const latest = useRef(0);
  useEffect(() => {
    const at = latest;
    return () => {
      at.current += 1;
    };
  }, []);
  return useCallback(() => {
    latest.current += 1;
    const ticket = latest.current;
    return () => latest.current === ticket;
  }, []);
}
