// The core's records as the page receives them. Optional fields may come as null or be absent.

export interface Account {
  id: string;
  username: string;
  uuid: string;
  xuid?: string | null;
  skinUrl?: string | null;
  active: boolean;
  addedAt: string;
  lastRefreshAt: string;
}

export type LoaderType = 'vanilla' | 'fabric' | 'forge' | 'neoforge' | 'quilt';

export interface MinecraftInstance {
  id: string;
  name: string;
  minecraftVersion: string;
  loader: LoaderType;
  loaderVersion?: string | null;
  createdAt: string;
  updatedAt: string;
  sourceProfileId?: string | null;
  sourceProfileVersion?: string | null;
  serverHost?: string | null;
  serverPort?: number | null;
  memoryMinMb?: number | null;
  memoryMaxMb?: number | null;
  autoConnect: boolean;
  preservePersonalFiles: boolean;
  playTimeSeconds: number;
  customIcon?: string | null;
  pinned: boolean;
  customDescription?: string | null;
  customBanner?: string | null;
  customAccent?: string | null;
}

export interface ServerEndpoint {
  host: string;
  port?: number | null;
}

export interface ServerProfileBranding {
  accent?: string | null;
  banner?: string | null;
  icon?: string | null;
}

export interface ServerProfile {
  id: string;
  name: string;
  shortDescription?: string | null;
  description: string;
  minecraftVersion: string;
  loader: { type: LoaderType; version?: string | null };
  server?: ServerEndpoint | null;
  branding?: ServerProfileBranding | null;
  pack: { version: string; manifest?: string | null };
  website?: string | null;
  discord?: string | null;
  featured?: boolean | null;
  allowExtraMods?: boolean | null;
}

/** Players online and the maximum; `online` false reads as "Hors ligne". */
export interface ServerStatusCounts {
  online: boolean;
  playersOnline: number;
  playersMax: number;
}

export type LiveStatusMap = Record<string, ServerStatusCounts>;

export interface LauncherSettings {
  memoryMinMb: number;
  memoryMaxMb: number;
  width: number;
  height: number;
  javaPath: string;
  closeLauncherOnGameStart: boolean;
  sessionLogsWindow: boolean;
  microsoftClientId: string;
  [other: string]: unknown;
}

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

/** A status answer read defensively: anything missing counts as offline with no players. */
export function statusCounts(value: unknown): ServerStatusCounts {
  const v = isRecord(value) ? value : {};
  return {
    online: v.online === true,
    playersOnline: Number(v.playersOnline) || 0,
    playersMax: Number(v.playersMax) || 0,
  };
}

export const OFFLINE: ServerStatusCounts = { online: false, playersOnline: 0, playersMax: 0 };
