// The sidebar's server list: catalog servers and pinned personal instances under one kind of key,
// hidden by the player or put in an order of the player's own.
import type { MinecraftInstance, ServerProfile } from '../records';

export const DEFAULT_ACCENT = '#8bd450';

export const hubKey = (profileId: string) => `hub:${profileId}`;
export const personalKey = (instanceId: string) => `personal:${instanceId}`;

export interface ServerEntry {
  key: string;
  name: string;
  icon: string | null;
  accent: string;
  profile?: ServerProfile;
  instance?: MinecraftInstance;
}

export function profileEntry(profile: ServerProfile): ServerEntry {
  const branding = profile.branding ?? null;
  return {
    key: hubKey(profile.id),
    name: profile.name,
    icon: branding?.icon || null,
    accent: branding?.accent || DEFAULT_ACCENT,
    profile,
  };
}

export function instanceEntry(instance: MinecraftInstance): ServerEntry {
  return {
    key: personalKey(instance.id),
    name: instance.name,
    icon: instance.customIcon || null,
    accent: instance.customAccent || DEFAULT_ACCENT,
    instance,
  };
}

/** Every entry, hidden ones included: catalog order, then pinned order. */
export function allServerEntries(
  catalog: readonly ServerProfile[],
  pinned: readonly MinecraftInstance[],
): ServerEntry[] {
  return [...catalog.map(profileEntry), ...pinned.map(instanceEntry)];
}

/** Shown entries: hidden keys dropped, then a stable sort by the stored order (unordered keys last). */
export function orderServerEntries<T extends { key: string }>(
  entries: readonly T[],
  hidden: readonly string[],
  order: readonly string[],
): T[] {
  const hiddenSet = new Set(hidden);
  const position = new Map<string, number>();
  order.forEach((key, index) => {
    if (!position.has(key)) position.set(key, index);
  });
  const rank = (key: string) => position.get(key) ?? Number.POSITIVE_INFINITY;
  return entries
    .filter((entry) => !hiddenSet.has(entry.key))
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => rank(a.entry.key) - rank(b.entry.key) || a.index - b.index)
    .map(({ entry }) => entry);
}

/**
 * One step of a drag: the dragged key moves next to the hovered one (after it when dragged down,
 * before it when dragged up). Keys no longer known leave the order here. Null when nothing changes.
 */
export function reorderStep(
  storedOrder: readonly string[],
  knownKeys: readonly string[],
  dragged: string,
  hovered: string,
): string[] | null {
  const known = new Set(knownKeys);
  const working = [...new Set(storedOrder.filter((key) => known.has(key)))];
  const ordered = new Set(working);
  for (const key of knownKeys) {
    if (!ordered.has(key)) {
      working.push(key);
      ordered.add(key);
    }
  }
  const i = working.indexOf(dragged);
  const j = working.indexOf(hovered);
  if (i < 0 || j < 0 || i === j) return null;
  working.splice(i, 1);
  const k = working.indexOf(hovered);
  working.splice(i < j ? k + 1 : k, 0, dragged);
  return working;
}

function endpointSignature(id: string, host: unknown, port: unknown): string {
  const part = (value: unknown) => (value === undefined || value === null ? '' : String(value));
  return [id, part(host), part(port)].join(':');
}

/** Changes only when a profile's id or server endpoint changes (restarts the live-status timer). */
export function catalogSignature(catalog: readonly ServerProfile[]): string {
  return catalog.map((p) => endpointSignature(p.id, p.server?.host, p.server?.port)).join('|');
}

/** Changes only when a pinned instance's id or server changes (restarts the direct-status timer). */
export function pinnedSignature(pinned: readonly MinecraftInstance[]): string {
  return pinned.map((i) => endpointSignature(i.id, i.serverHost, i.serverPort)).join('|');
}

export function pinnedInstancesOf(list: readonly MinecraftInstance[]): MinecraftInstance[] {
  return list.filter((i) => i.pinned && !i.sourceProfileId);
}

/** The social badge: none at 0, "99+" above 99. */
export function unreadBadgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}

/** First character of a name, for badges without an icon. */
export function initialOf(name: string): string {
  return Array.from(name)[0] ?? '';
}
