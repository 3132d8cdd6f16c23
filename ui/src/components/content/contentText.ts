// What the instance content cards show, as pure functions of the core's lists.

export interface ResourcePackEntry {
  name: string;
  enabled: boolean;
  /** Place in the game's pack list, from 0; null for a disabled pack. */
  order?: number | null;
  iconDataUrl?: string | null;
}

export interface ModEntry {
  name: string;
  fileName: string;
  enabled: boolean;
  sizeBytes: number;
}

export interface ScreenshotEntry {
  name: string;
  dataUrl: string;
}

/** "s" for more than one; 0 and 1 stay singular. */
export function plural(count: number): string {
  return count > 1 ? 's' : '';
}

/** "1023 o", "1.5 Ko", "1.0 Mo": one decimal with a point. */
export function fileSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} o`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} Ko`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} Mo`;
}

function countText(items: ReadonlyArray<{ enabled: boolean }>, noun: string, none: string): string {
  const total = items.length;
  if (total === 0) return none;
  const active = items.filter((item) => item.enabled).length;
  return `${total} ${noun}${plural(total)} · ${active} actif${plural(active)}`;
}

export function packCountText(packs: readonly ResourcePackEntry[]): string {
  return countText(packs, 'pack', 'Aucun pack détecté');
}

export function modCountText(mods: readonly ModEntry[]): string {
  return countText(mods, 'mod', 'Aucun mod détecté');
}

/**
 * The priority shown on a row: the pack's place among the enabled packs, from 1. The core's
 * `order` also counts the game's own entries ("vanilla" first), so it is only used to sort.
 */
export function packRank(priority: readonly string[], name: string): number {
  return priority.indexOf(name) + 1;
}

/** The enabled packs' names, highest priority first; a pack without a place goes last. */
export function enabledPackNames(packs: readonly ResourcePackEntry[]): string[] {
  return packs
    .filter((pack) => pack.enabled)
    .map((pack, index) => ({ name: pack.name, order: pack.order ?? 999, index }))
    .sort((a, b) => a.order - b.order || a.index - b.index)
    .map((pack) => pack.name);
}

/** The list as it will be once `priority` is stored: shown before the core answers. */
export function withPriority(packs: readonly ResourcePackEntry[], priority: readonly string[]): ResourcePackEntry[] {
  const applied = packs.map((pack) => {
    const place = priority.indexOf(pack.name);
    return { ...pack, enabled: place >= 0, order: place >= 0 ? place : null };
  });
  return applied.sort((a, b) => {
    if (a.enabled !== b.enabled) return a.enabled ? -1 : 1;
    if (a.enabled) return (a.order ?? 0) - (b.order ?? 0);
    return a.name.localeCompare(b.name, 'fr');
  });
}

/** "Activer" appends the pack at the lowest priority; "Désactiver" takes it out. */
export function toggledPriority(priority: readonly string[], name: string): string[] {
  return priority.includes(name) ? priority.filter((entry) => entry !== name) : [...priority, name];
}

/** The pack swapped with its neighbour before (-1) or after (+1); null when there is none. */
export function movedPriority(priority: readonly string[], name: string, step: -1 | 1): string[] | null {
  const at = priority.indexOf(name);
  const to = at + step;
  if (at < 0 || to < 0 || to >= priority.length) return null;
  const moved = [...priority];
  [moved[at], moved[to]] = [moved[to], moved[at]];
  return moved;
}

export function copiedText(count: number, source: string): string {
  const s = plural(count);
  return (
    `${count} réglage${s} compatible${s} copié${s} depuis ${source}. ` +
    'Les touches sont converties automatiquement quand les versions Minecraft utilisent un format différent.'
  );
}
