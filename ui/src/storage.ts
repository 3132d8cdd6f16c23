// The page's local storage: every key the front end keeps, and readers that never throw.
// Stored values come from older runs or other windows, so each reader accepts only what it expects.
import { isRecord, type ServerProfile } from './records';

export const STORAGE_KEYS = {
  hiddenServers: 'pellux:hidden-servers',
  serverOrder: 'pellux:server-order',
  lastGoodCatalog: 'pellux.catalog.lastGood',
  skinStudioVisible: 'pellux:skin-studio-visible',
  themeColor: 'pellux:theme-color',
  cursorStyle: 'pellux:cursor-style',
  cursorCustom: 'pellux:cursor-custom',
  cursorCustomName: 'pellux:cursor-custom-name',
  homePersonalInstance: 'pellux.home.personalInstance',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

export function readStored(key: StorageKey): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: StorageKey, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage full or unavailable: the preference lasts for this page only.
  }
}

export function removeStored(key: StorageKey): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing to remove when storage is unavailable.
  }
}

/** A stored text read as a JSON array; missing, malformed or non-array text gives an empty list. */
export function parseJsonArray(text: string | null): unknown[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value : [];
  } catch {
    return [];
  }
}

function readJsonArray(key: StorageKey): unknown[] {
  return parseJsonArray(readStored(key));
}

/** A stored list of server keys; items that are not texts are dropped. */
export function readKeyList(key: typeof STORAGE_KEYS.hiddenServers | typeof STORAGE_KEYS.serverOrder): string[] {
  return readJsonArray(key).filter((item): item is string => typeof item === 'string');
}

export function writeKeyList(
  key: typeof STORAGE_KEYS.hiddenServers | typeof STORAGE_KEYS.serverOrder,
  list: readonly string[],
): void {
  writeStored(key, JSON.stringify(list));
}

/** Catalog entries the page can key: objects with a text `id`. */
export function catalogEntries(list: readonly unknown[]): ServerProfile[] {
  return list.filter((item): item is ServerProfile => isRecord(item) && typeof item.id === 'string');
}

export function readStoredCatalog(): ServerProfile[] {
  return catalogEntries(readJsonArray(STORAGE_KEYS.lastGoodCatalog));
}

export function readSkinStudioVisible(): boolean {
  return readStored(STORAGE_KEYS.skinStudioVisible) !== 'false';
}
