// Data-folder fixtures in the launcher's stored forms, for `withLauncher(body, { files })`.
const DATA = 'PelluxLauncher';

export const SETTINGS_FILE = `${DATA}/settings.json`;

export function settingsFile(fields = {}) {
  return {
    [SETTINGS_FILE]: {
      memoryMinMb: 2048,
      memoryMaxMb: 8192,
      width: 1280,
      height: 720,
      javaPath: '',
      closeLauncherOnGameStart: false,
      sessionLogsWindow: false,
      microsoftClientId: 'e2e-client-id',
      ...fields,
    },
  };
}

export function instanceFile(id, fields = {}) {
  return {
    [`${DATA}/instances/${id}/instance.json`]: {
      id,
      name: `Instance ${id}`,
      minecraftVersion: '1.21.1',
      loader: 'vanilla',
      loaderVersion: null,
      createdAt: '2026-01-01T10:00:00Z',
      updatedAt: '2026-01-01T10:00:00Z',
      sourceProfileId: null,
      sourceProfileVersion: null,
      serverHost: null,
      serverPort: null,
      autoConnect: false,
      preservePersonalFiles: true,
      playTimeSeconds: 0,
      pinned: false,
      ...fields,
    },
  };
}

/** A stored Minecraft account whose uuid ends with the id's last character. */
export function storedAccount(id, username) {
  return {
    id,
    username,
    uuid: `0000000000000000000000000000000${id.slice(-1)}`,
    xuid: null,
    skinUrl: null,
    addedAt: '2026-01-01T10:00:00Z',
    lastRefreshAt: '2026-01-01T10:00:00Z',
    minecraftExpiresAt: 0,
  };
}

export function accountsFile(accounts, activeId = null) {
  return { [`${DATA}/accounts.json`]: { activeId, accounts } };
}

/** A catalog profile as the catalog command answers it. */
export function catalogProfile(id, name, fields = {}) {
  return {
    id,
    name,
    shortDescription: null,
    description: '',
    minecraftVersion: '1.21.1',
    loader: { type: 'fabric', version: null },
    server: null,
    branding: null,
    pack: { version: '1.0.0', manifest: null },
    ...fields,
  };
}

// One Modrinth mod hit, as the search answers it.
export const SODIUM = {
  project_id: 'sodium',
  project_type: 'mod',
  slug: 'sodium',
  title: 'Sodium',
  description: 'Rendu rapide',
  author: 'jelly',
  categories: [],
  versions: ['1.21.1'],
  downloads: 1000,
  follows: 10,
  icon_url: null,
  date_modified: '2024-01-01T00:00:00Z',
  latest_version: 'x',
};
