import { listen, unlisten } from './transport';
import type { EventName, EventPayloads } from '../generated/contract';

export type Unsubscribe = () => void;

/**
 * Follows a core event and returns the unsubscribe function at once, before the registration has
 * completed; unsubscribing early still leaves no listener behind and no callback runs afterwards.
 */
export function subscribeEvent<E extends EventName>(event: E, callback: (payload: EventPayloads[E]) => void): Unsubscribe {
  let cancelled = false;
  let handle: number | null = null;

  listen<EventPayloads[E]>(event, (delivered) => {
    if (!cancelled) callback(delivered.payload);
  }).then(
    (id) => {
      if (cancelled) void unlisten(event, id);
      else handle = id;
    },
    (error: unknown) => {
      console.error(`[PELLUX] listen to ${event} failed`, error);
    },
  );

  return () => {
    cancelled = true;
    if (handle !== null) {
      void unlisten(event, handle);
      handle = null;
    }
  };
}
