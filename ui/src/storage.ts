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

const isText = (value: unknown): value is string => typeof value === 'string';
const isOptionalText = (value: unknown) => value === undefined || value === null || typeof value === 'string';
const isOptionalFlag = (value: unknown) => value === undefined || value === null || typeof value === 'boolean';
const isOptionalPort = (value: unknown) =>
  value === undefined || value === null || (Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 65535);
const LOADER_TYPES = ['vanilla', 'fabric', 'forge', 'neoforge', 'quilt'];

/**
 * A stored profile the sidebar and the pages can draw: each key of its type, as the core writes it.
 * The menu draws the catalog before any page, so a stored value of another type would blank it.
 */
function isStoredProfile(item: unknown): item is ServerProfile {
  if (!isRecord(item)) return false;
  const { loader, server, branding, pack } = item;
  return (
    isText(item.id) &&
    isText(item.name) &&
    isText(item.description) &&
    isText(item.minecraftVersion) &&
    isOptionalText(item.shortDescription) &&
    isOptionalText(item.website) &&
    isOptionalText(item.discord) &&
    isOptionalFlag(item.featured) &&
    isOptionalFlag(item.allowExtraMods) &&
    isRecord(loader) &&
    isText(loader.type) &&
    LOADER_TYPES.includes(loader.type) &&
    isOptionalText(loader.version) &&
    (server === undefined || server === null || (isRecord(server) && isText(server.host) && isOptionalPort(server.port))) &&
    (branding === undefined ||
      branding === null ||
      (isRecord(branding) && isOptionalText(branding.accent) && isOptionalText(branding.banner) && isOptionalText(branding.icon))) &&
    isRecord(pack) &&
    isText(pack.version) &&
    isOptionalText(pack.manifest)
  );
}

/** Stored catalog entries the page can draw; others are dropped until the next catalog answer. */
export function catalogEntries(list: readonly unknown[]): ServerProfile[] {
  return list.filter(isStoredProfile);
}

export function readStoredCatalog(): ServerProfile[] {
  return catalogEntries(readJsonArray(STORAGE_KEYS.lastGoodCatalog));
}

export function readSkinStudioVisible(): boolean {
  return readStored(STORAGE_KEYS.skinStudioVisible) !== 'false';
}
