// One copy of the instance list and one of the account list for every view. A list is read from the
// core when its first view mounts, again whenever its window event says it changed (or a view asks),
// and dropped when its last view unmounts; only the newest read's answer is kept.
import { useSyncExternalStore } from 'react';
import { onWindowEvent, WINDOW_EVENTS, type WindowEventName } from './bridge/windowEvents';
import { keepIfSame } from './hooks';
import type { Account, MinecraftInstance } from './records';

export interface ListStore<T> {
  /** Null until the first read answered. */
  current: () => T[] | null;
  subscribe: (listener: () => void) => () => void;
  /** Reads the list again; a failed read keeps the list and rejects. */
  refresh: () => Promise<T[]>;
  /** Takes a list a command answered, without reading. */
  replace: (list: T[]) => void;
}

export function createListStore<T>(read: () => Promise<T[]>, changed?: WindowEventName): ListStore<T> {
  let list: T[] | null = null;
  let generation = 0;
  let stopEvent: (() => void) | null = null;
  const listeners = new Set<() => void>();

  // An equal list keeps the one shown, so its views do not render again; without a view nothing
  // is kept.
  const replace = (next: T[]) => {
    generation += 1;
    if (listeners.size === 0) return;
    if (list !== null && keepIfSame(list, next) === list) return;
    list = next;
    for (const listener of [...listeners]) listener();
  };

  const refresh = async () => {
    const asked = ++generation;
    const next = await read();
    if (asked === generation) replace(next);
    return next;
  };

  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    if (listeners.size === 1) {
      if (changed) stopEvent = onWindowEvent(changed, () => void refresh().catch(() => {}));
      void refresh().catch(() => {});
    }
    return () => {
      listeners.delete(listener);
      if (listeners.size > 0) return;
      stopEvent?.();
      stopEvent = null;
      generation += 1;
      list = null;
    };
  };

  return { current: () => list, subscribe, refresh, replace };
}

const NONE: never[] = [];

/** The store's list for a view (empty until the first read answered). */
export function useList<T>(store: ListStore<T>): T[] {
  return useSyncExternalStore(store.subscribe, store.current) ?? NONE;
}

/** Whether the store's first read has answered. */
export function useListLoaded<T>(store: ListStore<T>): boolean {
  return useSyncExternalStore(store.subscribe, () => store.current() !== null);
}

export const instancesStore = createListStore<MinecraftInstance>(
  () => window.launcher.listInstances(),
  WINDOW_EVENTS.instancesChanged,
);

export const accountsStore = createListStore<Account>(() => window.launcher.listAccounts());

export const useInstances = (): MinecraftInstance[] => useList(instancesStore);
export const useAccounts = (): Account[] => useList(accountsStore);
