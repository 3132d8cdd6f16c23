// The core's records as the page receives them are generated from the core's field tables at
// build time (generated/contract.ts); this module adds the page's own helpers over them.
import type { ServerLiveStatus } from './generated/contract';

export * from './generated/contract';

/** Players online and the maximum; `online` false reads as "Hors ligne". */
export type ServerStatusCounts = ServerLiveStatus;

export type LiveStatusMap = Record<string, ServerStatusCounts>;

/** The text a view shows for a failed command: the rejection's `message` when it has one. */
export function errorText(error: unknown): string {
  if (error !== null && typeof error === 'object' && 'message' in error) {
    const message = (error as { message: unknown }).message;
    if (message !== undefined && message !== null) return String(message);
  }
  return String(error);
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export const OFFLINE: ServerStatusCounts = { online: false, playersOnline: 0, playersMax: 0 };
