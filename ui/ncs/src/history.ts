// Undo and redo: one snapshot of the texture and model per step.
import type { Model } from './layout';
import type { Pixels } from './texture';

export interface Snapshot {
  pixels: Pixels;
  model: Model;
}

export const HISTORY_LIMIT = 200;

export interface History {
  past: Snapshot[];
  future: Snapshot[];
}

export const newHistory = (): History => ({ past: [], future: [] });

const copy = (s: Snapshot): Snapshot => ({ pixels: s.pixels.slice(), model: s.model });

/** Records the state before a step; a new step drops what could be redone. */
export function record(history: History, before: Snapshot): void {
  history.past.push(copy(before));
  if (history.past.length > HISTORY_LIMIT) history.past.shift();
  history.future = [];
}

/** The state to go back to (the current one becomes redoable), or null at the start. */
export function undo(history: History, current: Snapshot): Snapshot | null {
  const previous = history.past.pop();
  if (!previous) return null;
  history.future.push(copy(current));
  return previous;
}

export function redo(history: History, current: Snapshot): Snapshot | null {
  const next = history.future.pop();
  if (!next) return null;
  history.past.push(copy(current));
  return next;
}
