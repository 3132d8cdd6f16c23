// What the server profile page and the personal instance page compute from their records.
import type { InstancePreferencesInput, MinecraftInstance, PersonalProfileInput } from '../records';

export const DEFAULT_ACCENT = '#8bd450';
const DEFAULT_PORT = 25565;

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** The server page's play time: "< 1 min" under a minute. */
export function serverPlayTimeText(seconds: number | null | undefined): string {
  const total = seconds ?? 0;
  if (total < 60) return '< 1 min';
  const minutes = Math.floor(total / 60);
  const hours = Math.floor(minutes / 60);
  return hours >= 1 ? `${hours} h ${twoDigits(minutes % 60)} min` : `${minutes} min`;
}

/** The personal page's play time: "0 min" under a minute. */
export function personalPlayTimeText(seconds: number | null | undefined): string {
  const total = seconds ?? 0;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  return hours >= 1 ? `${hours} h ${twoDigits(minutes)} min` : `${minutes} min`;
}

/** The server page's settings of the profile's instance; the memory fields as typed. */
export interface ProfileSettings {
  customRam: boolean;
  memoryMin: string;
  memoryMax: string;
  autoConnect: boolean;
  preservePersonalFiles: boolean;
}

export const DEFAULT_PROFILE_SETTINGS: ProfileSettings = {
  customRam: false,
  memoryMin: '2048',
  memoryMax: '8192',
  autoConnect: false,
  preservePersonalFiles: true,
};

const isSet = (value: number | null | undefined): value is number => value !== undefined && value !== null;

/** Custom RAM only with both bounds stored; a missing bound shows its default. */
export function settingsFromInstance(instance: MinecraftInstance): ProfileSettings {
  return {
    customRam: isSet(instance.memoryMinMb) && isSet(instance.memoryMaxMb),
    memoryMin: String(instance.memoryMinMb ?? 2048),
    memoryMax: String(instance.memoryMaxMb ?? 8192),
    autoConnect: instance.autoConnect === true,
    preservePersonalFiles: instance.preservePersonalFiles !== false,
  };
}

/** What Play and Save send: memory only with custom RAM (the core judges the numbers). */
export function preferencesInput(id: string, settings: ProfileSettings): InstancePreferencesInput {
  return {
    id,
    // Null is automatic: the stored memory goes back to the settings' values.
    memoryMinMb: settings.customRam ? Number(settings.memoryMin) : null,
    memoryMaxMb: settings.customRam ? Number(settings.memoryMax) : null,
    autoConnect: settings.autoConnect,
    preservePersonalFiles: settings.preservePersonalFiles,
  };
}

/** The personal page's editor. `port` is never shown: it carries a stored port other than 25565. */
export interface PersonalEditor {
  description: string;
  accent: string;
  banner: string | null;
  host: string;
  port: string;
  autoConnect: boolean;
}

export function editorFromInstance(instance: MinecraftInstance): PersonalEditor {
  const port = instance.serverPort;
  return {
    description: instance.customDescription ?? '',
    accent: instance.customAccent || DEFAULT_ACCENT,
    banner: instance.customBanner || null,
    host: instance.serverHost ?? '',
    port: isSet(port) && port !== DEFAULT_PORT ? String(port) : '',
    autoConnect: instance.autoConnect === true,
  };
}

/** The port to send: none when the text is empty or 0. */
function sentPort(port: string): number | null {
  const value = Number(port);
  return port.trim() && value ? value : null;
}

/** The port to check: 25565 when none is kept. */
export function checkedPort(editor: PersonalEditor): number {
  return sentPort(editor.port) ?? DEFAULT_PORT;
}

export type ProfileAction = 'save' | 'play' | 'unpin';

/** `update_personal_profile`'s input for each of the page's three actions. */
export function personalProfileInput(id: string, editor: PersonalEditor, action: ProfileAction): PersonalProfileInput {
  const host = action === 'play' ? editor.host.trim() : editor.host;
  const port = sentPort(editor.port);
  return {
    id,
    pinned: action !== 'unpin',
    description: editor.description,
    banner: editor.banner || null,
    accent: editor.accent,
    serverHost: host,
    serverPort: port,
    autoConnect: action === 'play' ? editor.autoConnect && host !== '' : editor.autoConnect,
  };
}

/** The linked server's pill: online with its player count when the check found players. */
export function serverPill(checkText: string): { online: boolean; text: string } {
  if (!checkText.includes('joueurs')) return { online: false, text: checkText };
  const count = /\d+\/\d+/.exec(checkText)?.[0] ?? checkText;
  return { online: true, text: `● ${count} JOUEURS` };
}

export const BANNER_MAX_BYTES = 6_000_000;
const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

/** Reads a PNG, JPEG or WEBP file of at most `limit` bytes into a data URL; fails with the text to show. */
export function readImageFile(file: File, limit: number): Promise<string> {
  if (!IMAGE_TYPES.includes(file.type)) return Promise.reject(new Error('PNG, JPG/JPEG ou WEBP uniquement.'));
  if (file.size > limit) return Promise.reject(new Error('Image trop lourde.'));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(new Error('Lecture impossible.'));
    reader.readAsDataURL(file);
  });
}
