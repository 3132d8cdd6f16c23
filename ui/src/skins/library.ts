// The local skin library of one account: two local-storage keys per account uuid, read and written
// only here. Every writer (skins page, cloud page, Skin Studio, chat) goes through `updateLibrary`
// and `updateFolders`, which re-read storage and change only what their action names, so two views
// (or an answer that arrives late) never write back a stale copy.
import { dataUrlBytes, dataUrlVerdict, IMAGE_TOO_LARGE, imageFormat, isWholeImage, PICTURE_FORMATS } from '../images';
import { isRecord, type MinecraftSkinEntry } from '../records';
import { parseJsonArray } from '../storage';

export const LIBRARY_KEY_PREFIX = 'pellux-skin-library:';
export const FOLDERS_KEY_PREFIX = 'pellux-skin-folders:';

export interface SkinLibraryEntry {
  id: string;
  url: string;
  variant: string;
  active: boolean;
  name?: string | null;
  local?: boolean;
  resolution?: number;
  remoteId?: string;
  folderId?: string;
}

export interface SkinLibraryFolder {
  id: string;
  name: string;
  cover?: string;
}

/** A skin of the Minecraft profile as the core lists it. */
/** A skin of the active Minecraft profile, as the core lists it. */
export type ProfileSkin = MinecraftSkinEntry;

export const libraryKey = (uuid: string) => LIBRARY_KEY_PREFIX + uuid;
export const foldersKey = (uuid: string) => FOLDERS_KEY_PREFIX + uuid;

function readArray(key: string): unknown[] {
  let text: string | null = null;
  try {
    text = window.localStorage.getItem(key);
  } catch {
    return [];
  }
  return parseJsonArray(text);
}

const hasTextId = (item: unknown): item is Record<string, unknown> & { id: string } =>
  isRecord(item) && typeof item.id === 'string';

/**
 * Stored entries; anything that is not an object with a text `id` and `url` is skipped. A `variant`
 * that is not a text reads as "CLASSIC" and a `name` that is not a text as none: the views call
 * text methods on them.
 */
export function readLibrary(uuid: string): SkinLibraryEntry[] {
  return readArray(libraryKey(uuid))
    .filter((item): item is Record<string, unknown> & SkinLibraryEntry => hasTextId(item) && typeof item.url === 'string')
    .map((item) => {
      const badName = item.name !== undefined && item.name !== null && typeof item.name !== 'string';
      if (typeof item.variant === 'string' && !badName) return item;
      const { name, ...rest } = item;
      return { ...rest, ...(badName ? {} : { name }), variant: typeof item.variant === 'string' ? item.variant : 'CLASSIC' };
    });
}

/** Stored folders; anything that is not an object with a text `id` is skipped. */
export function readFolders(uuid: string): SkinLibraryFolder[] {
  return readArray(foldersKey(uuid))
    .filter(hasTextId)
    .map((item) => ({ ...item, name: typeof item.name === 'string' ? item.name : '' }) as SkinLibraryFolder);
}

// Throws when the storage refuses the write (full); callers decide what that means for them.
function writeArray(key: string, list: readonly unknown[]): void {
  window.localStorage.setItem(key, JSON.stringify(list));
}

/** Applies `change` to the library as stored right now, writes it and returns it. */
export function updateLibrary(
  uuid: string,
  change: (stored: SkinLibraryEntry[]) => SkinLibraryEntry[],
): SkinLibraryEntry[] {
  const next = change(readLibrary(uuid));
  writeArray(libraryKey(uuid), next);
  return next;
}

export function updateFolders(
  uuid: string,
  change: (stored: SkinLibraryFolder[]) => SkinLibraryFolder[],
): SkinLibraryFolder[] {
  const next = change(readFolders(uuid));
  writeArray(foldersKey(uuid), next);
  return next;
}

/** Replaces the entry with `id` by `change(entry)`; other entries stay as stored. */
export function changeEntry(
  list: readonly SkinLibraryEntry[],
  id: string,
  change: (entry: SkinLibraryEntry) => SkinLibraryEntry,
): SkinLibraryEntry[] {
  return list.map((entry) => (entry.id === id ? change(entry) : entry));
}

/** The entry without the optional key `key` (an absent value is left out of the stored JSON). */
export function withoutKey<K extends 'name' | 'folderId' | 'remoteId'>(entry: SkinLibraryEntry, key: K): SkinLibraryEntry {
  const copy = { ...entry };
  delete copy[key];
  return copy;
}

/** "prefix" + Unix milliseconds + "-" + up to `chars` random base-36 characters. */
export function newLocalId(prefix: 'local-' | 'social-' | 'folder-', chars = prefix === 'folder-' ? 4 : 6): string {
  return `${prefix}${Date.now()}-${Math.random().toString(36).slice(2, 2 + chars)}`;
}

/**
 * A new entry with its keys in stored order; an empty or absent name is left out.
 */
export function newEntry(fields: {
  id?: string;
  url: string;
  variant: string;
  name?: string | null;
  resolution: number;
}): SkinLibraryEntry {
  const entry: SkinLibraryEntry = {
    id: fields.id ?? newLocalId('local-'),
    url: fields.url,
    variant: fields.variant,
    active: false,
  };
  if (fields.name) entry.name = fields.name;
  entry.local = true;
  entry.resolution = fields.resolution;
  return entry;
}

/** The profile skin as a stored entry: its own keys, then `local` and `remoteId`. */
export function mirroredEntry(skin: ProfileSkin): SkinLibraryEntry {
  return {
    id: skin.id,
    url: skin.url,
    variant: skin.variant,
    active: skin.active,
    name: skin.name,
    local: true,
    remoteId: skin.id,
  };
}

const linkOf = (entry: SkinLibraryEntry) => entry.remoteId ?? entry.id;

/** Stored entries followed by the profile skins that no stored entry stands for. */
export function shownList(stored: readonly SkinLibraryEntry[], profile: readonly ProfileSkin[]): SkinLibraryEntry[] {
  const linked = new Set(stored.map(linkOf));
  return [...stored, ...profile.filter((skin) => !linked.has(skin.id))];
}

/**
 * The stored list after a profile list arrived: unlinked profile skins mirrored at the end, and
 * each entry active exactly when the profile skin it stands for is.
 */
export function mergeProfile(stored: readonly SkinLibraryEntry[], profile: readonly ProfileSkin[]): SkinLibraryEntry[] {
  const linked = new Set<string>();
  for (const entry of stored) {
    linked.add(entry.id);
    if (entry.remoteId) linked.add(entry.remoteId);
  }
  const merged = [...stored, ...profile.filter((skin) => !linked.has(skin.id)).map(mirroredEntry)];
  const activeById = new Map(profile.map((skin) => [skin.id, skin.active]));
  return merged.map((entry) => ({ ...entry, active: activeById.get(linkOf(entry)) === true }));
}

/** The stored list after an apply of `appliedId` answered with the profile list. */
export function markApplied(
  stored: readonly SkinLibraryEntry[],
  appliedId: string,
  profile: readonly ProfileSkin[],
): SkinLibraryEntry[] {
  const activeSkin = profile.find((skin) => skin.active);
  return stored.map((entry) => {
    if (entry.id !== appliedId) return { ...entry, active: false };
    const applied = { ...entry, active: true };
    if (activeSkin) applied.remoteId = activeSkin.id;
    return applied;
  });
}

// ---------- Texts and small rules shared by the skins views ----------

export const SKIN_TEXTS = {
  profileRateLimited: 'Minecraft limite temporairement les requêtes. Ta bibliothèque locale reste disponible.',
  refreshRateLimited: 'Minecraft limite temporairement les requêtes. Réessaie dans quelques minutes.',
  applyRateLimited:
    'Trop de changements de skin en peu de temps. Minecraft limite temporairement les demandes : réessaie dans quelques minutes.',
  applyTooSoon: 'Patiente quelques secondes avant de changer à nouveau de skin.',
  invalidPng: 'PNG invalide.',
  cloudSignIn: 'Connecte-toi d’abord à Pellux Cloud, puis réessaie.',
} as const;

const PROFILE_RATE_LIMIT = /429|Too Many Requests|TOO_MANY_REQUESTS/i;
const APPLY_RATE_LIMIT = /429|Too Many Requests/i;

/** The notice of a failed profile list. */
export function profileListNotice(error: string): string {
  return PROFILE_RATE_LIMIT.test(error)
    ? SKIN_TEXTS.profileRateLimited
    : `Minecraft indisponible : ${error}. Ta bibliothèque locale reste disponible.`;
}

/** The notice of any other failure of a refresh. */
export function refreshNotice(error: string): string {
  return PROFILE_RATE_LIMIT.test(error) ? SKIN_TEXTS.refreshRateLimited : error;
}

export function applyNotice(error: string): string {
  return APPLY_RATE_LIMIT.test(error) ? SKIN_TEXTS.applyRateLimited : error;
}

export function cloudSendNotice(error: string): string {
  return /Connecte ton compte Pellux Skins/i.test(error) ? SKIN_TEXTS.cloudSignIn : error;
}

export function hdApplyNotice(resolution: number): string {
  return `Ce skin est en ${resolution}x${resolution}. Il peut rester dans ta bibliothèque, mais Minecraft Java n'accepte pas son activation via le launcher.`;
}

export const RESOLUTIONS = [64, 128, 256, 512] as const;

/** The library resolution of a texture of that size: 64×32 counts 64; null when not accepted. */
export function skinResolution(width: number, height: number): number | null {
  if (width === 64 && height === 32) return 64;
  if (width !== height) return null;
  return (RESOLUTIONS as readonly number[]).includes(width) ? width : null;
}

export function importSizeError(width: number, height: number): string {
  return `Dimensions invalides : ${width}x${height}. Formats acceptés : 64x64, 128x128, 256x256 ou 512x512.`;
}

/** The file name of a saved skin: its name (or "skin") with every run of unsafe characters as "_". */
export function skinFileName(name: string | null | undefined): string {
  return `${(name || 'skin').replace(/[\\/:*?"<>|]+/g, '_')}.png`;
}

/** The library grid's count: "s" above 1. */
export function libraryCount(count: number): string {
  return `${count} skin${count > 1 ? 's' : ''}`;
}

/** The cloud page's counts: "s" unless exactly 1. */
export function cloudCount(count: number): string {
  return `${count} skin${count === 1 ? '' : 's'}`;
}

export const isSlim = (variant: string | null | undefined) => (variant ?? '').toUpperCase() === 'SLIM';

// ---------- Files and images ----------

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('lecture impossible'));
    reader.readAsDataURL(file);
  });
}

/** Decodes an image address; rejects when it is no image. */
export function decodeImageSize(url: string): Promise<{ width: number; height: number }> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
    image.onerror = () => reject(new Error(SKIN_TEXTS.invalidPng));
    image.src = url;
  });
}

/**
 * The size of a skin image that enters the library, decoded whole: a data URL must hold a whole PNG
 * (an address is the remote's to serve). Rejects with "PNG invalide." otherwise.
 */
export async function decodeSkinImage(url: string): Promise<{ width: number; height: number }> {
  if (url.startsWith('data:') && !(await isWholeImage(url, ['png']))) throw new Error(SKIN_TEXTS.invalidPng);
  return decodeImageSize(url);
}

/**
 * A picture about to be stored or sent, judged by its bytes whatever its name or declared type: a
 * whole PNG, JPEG or WEBP, since WebKit shows a cut one as far as it got. Rejects with the chat's
 * "Image trop grande pour être affichée." past the size bounds, with "PNG invalide." otherwise.
 */
export async function wholeImage(dataUrl: string): Promise<string> {
  const verdict = await dataUrlVerdict(dataUrl, PICTURE_FORMATS);
  if (verdict === 'too-large') throw new Error(IMAGE_TOO_LARGE);
  if (verdict !== 'whole') throw new Error(SKIN_TEXTS.invalidPng);
  return dataUrl;
}

/**
 * A local folder's cover, whose chooser takes any image: a PNG, JPEG or WEBP must be whole, any
 * other format must at least decode. Rejects as `wholeImage` does otherwise.
 */
export async function wholeCover(dataUrl: string): Promise<string> {
  const bytes = dataUrlBytes(dataUrl);
  if (bytes !== null && imageFormat(bytes) === null) {
    await decodeImageSize(dataUrl);
    return dataUrl;
  }
  return wholeImage(dataUrl);
}

/** A skin image about to leave the page (to a service or the library), refused with "PNG invalide." unless whole. */
export async function wholeSkinImage(dataUrl: string): Promise<{ width: number; height: number }> {
  try {
    return await decodeSkinImage(dataUrl);
  } catch {
    throw new Error(SKIN_TEXTS.invalidPng);
  }
}

/** An address's body as a data URL, fetched by the page; a failed reply is an error with its status. */
export async function fetchAsDataUrl(url: string): Promise<string> {
  const reply = await fetch(url);
  if (!reply.ok) throw new Error(`Téléchargement impossible (${reply.status})`);
  return readFileAsDataUrl(await reply.blob());
}
