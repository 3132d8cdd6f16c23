// What the Skin Studio host makes of the editor's messages: which ones count, and the library entry
// an addition appends.
import { isRecord } from '../../records';
import { newLocalId, RESOLUTIONS, updateLibrary, type SkinLibraryEntry } from '../../skins/library';

/** The editor's fixed sender mark; messages without it are not the editor's. */
export const STUDIO_SOURCE = 'needcoolershoes';
export const ADD_SKIN = 'pellux-add-skin';
export const EXPORT_PNG = 'pellux-export-png';

export const STUDIO_TEXTS = {
  loading: 'Chargement de Skin Studio…',
  exported: '✓ PNG exporté',
  added: '✓ Ajouté à la bibliothèque',
  noAccount: 'Connecte un compte Minecraft pour ajouter le skin.',
  errorPrefix: 'Erreur : ',
} as const;

export const TOAST_MS = 2500;

export interface StudioMessage {
  type: unknown;
  filename: unknown;
  dataUrl: string;
  variant: unknown;
}

/** The message when it is the editor's (its mark and a text `dataUrl`), else null. */
export function studioMessage(data: unknown): StudioMessage | null {
  if (!isRecord(data) || data.source !== STUDIO_SOURCE || typeof data.dataUrl !== 'string') return null;
  return { type: data.type, filename: data.filename, dataUrl: data.dataUrl, variant: data.variant };
}

/** The export's file name: the message's, or "skin.png" when it has none. */
export function exportFileName(filename: unknown): string {
  return typeof filename === 'string' && filename ? filename : 'skin.png';
}

/** The entry's name: the file name (or "Skin Studio") without one final ".png", any case. */
export function entryName(filename: unknown): string {
  const name = typeof filename === 'string' && filename ? filename : 'Skin Studio';
  return name.replace(/\.png$/i, '');
}

/** The square sizes the library knows keep their width; anything else counts 64. */
export function entryResolution(width: number, height: number): number {
  return width === height && (RESOLUTIONS as readonly number[]).includes(width) ? width : 64;
}

/** The library entry of an addition, keys in stored order; it belongs to no folder. */
export function studioEntry(message: StudioMessage, size: { width: number; height: number }): SkinLibraryEntry {
  return {
    id: newLocalId('local-'),
    url: message.dataUrl,
    variant: message.variant === 'SLIM' ? 'SLIM' : 'CLASSIC',
    active: false,
    name: entryName(message.filename),
    local: true,
    resolution: entryResolution(size.width, size.height),
  };
}

/**
 * Appends the entry to the account's library as stored right now, in one synchronous read and
 * write, so additions that overlap all land. Throws when the storage refuses the write.
 */
export function appendToLibrary(uuid: string, entry: SkinLibraryEntry): void {
  updateLibrary(uuid, (stored) => [...stored, entry]);
}
