// Small records in the core's shapes.
import type { Account, LauncherSettings, MinecraftInstance, ServerProfile } from '../../src/records';

export function profile(id: string, fields: Partial<ServerProfile> = {}): ServerProfile {
  return {
    id,
    name: `Serveur ${id}`,
    shortDescription: null,
    description: '',
    minecraftVersion: '1.21.1',
    loader: { type: 'fabric', version: null },
    server: { host: `${id}.example`, port: 25565 },
    branding: null,
    pack: { version: '1.0.0', manifest: null },
    website: null,
    discord: null,
    featured: null,
    allowExtraMods: null,
    ...fields,
  };
}

export function instance(id: string, fields: Partial<MinecraftInstance> = {}): MinecraftInstance {
  return {
    id,
    name: `Instance ${id}`,
    minecraftVersion: '1.21.1',
    loader: 'vanilla',
    loaderVersion: null,
    createdAt: '2026-01-01T00:00:00Z',
    updatedAt: '2026-01-01T00:00:00Z',
    sourceProfileId: null,
    sourceProfileVersion: null,
    serverHost: null,
    serverPort: null,
    memoryMinMb: null,
    memoryMaxMb: null,
    autoConnect: false,
    preservePersonalFiles: true,
    playTimeSeconds: 0,
    customIcon: null,
    pinned: true,
    customDescription: null,
    customBanner: null,
    customAccent: null,
    ...fields,
  };
}

export function account(id: string, fields: Partial<Account> = {}): Account {
  return {
    id,
    username: id,
    uuid: `uuid-${id}`,
    xuid: null,
    skinUrl: null,
    active: false,
    addedAt: '2026-01-01T00:00:00Z',
    lastRefreshAt: '2026-01-01T00:00:00Z',
    ...fields,
  };
}

export function settings(fields: Partial<LauncherSettings> = {}): LauncherSettings {
  return {
    memoryMinMb: 2048,
    memoryMaxMb: 8192,
    width: 1280,
    height: 720,
    javaPath: '',
    closeLauncherOnGameStart: false,
    sessionLogsWindow: false,
    microsoftClientId: 'client-id-of-the-player',
    ...fields,
  };
}
