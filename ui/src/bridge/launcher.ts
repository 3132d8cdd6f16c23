import { invoke } from './transport';
import { subscribeEvent, type Unsubscribe } from './events';

export interface ProgressPayload {
  stage: string;
  current: number;
  total: number;
  message: string;
}

export interface SessionLogLine {
  pid: number;
  account: string;
  line: string;
}

// "Absent or empty": not given, null, an empty text, 0 or false.
function isAbsentOrEmpty(value: unknown): boolean {
  return value === undefined || value === null || value === '' || value === 0 || value === false;
}

function orNull<T>(value: T | null | undefined): T | null {
  return isAbsentOrEmpty(value) ? null : (value as T);
}

const DEFAULT_SERVER_PORT = 25565;

/** One method per command the pages call and one subscription per core event they follow. */
export function createLauncher() {
  return {
    getVersion: () => invoke<string>('get_version'),
    checkLauncherUpdate: () => invoke('check_launcher_update'),
    installLauncherUpdate: (update: unknown) => invoke('install_launcher_update', { update }),
    getDataPath: () => invoke<string>('get_data_path'),
    getSettings: () => invoke('get_settings'),
    saveSettings: (settings: unknown) => invoke('save_settings', { settings }),

    listInstances: () => invoke('list_instances'),
    createInstance: (input: unknown) => invoke('create_instance', { input }),
    deleteInstance: (id: string) => invoke('delete_instance', { id }),
    updateInstancePreferences: (input: unknown) => invoke('update_instance_preferences', { input }),
    setInstanceIcon: (id: string, icon?: string | null) => invoke('set_instance_icon', { id, icon: orNull(icon) }),
    updatePersonalProfile: (input: unknown) => invoke('update_personal_profile', { input }),
    listInstanceScreenshots: (id: string) => invoke('list_instance_screenshots', { id }),
    deleteInstanceScreenshot: (id: string, name: string) => invoke('delete_instance_screenshot', { id, name }),
    listInstanceResourcepacks: (id: string) => invoke('list_instance_resourcepacks', { id }),
    listInstanceMods: (id: string) => invoke('list_instance_mods', { id }),
    setInstanceResourcepacks: (id: string, enabled: unknown) => invoke('set_instance_resourcepacks', { id, enabled }),
    openInstanceFolder: (id: string) => invoke('open_instance_folder', { id }),
    exportInstanceOptions: (id: string) => invoke('export_instance_options', { id }),
    importInstanceOptions: (id: string) => invoke('import_instance_options', { id }),
    copyInstanceOptions: (sourceId: string, targetId: string) =>
      invoke('copy_instance_options', { sourceId, targetId }),

    getMinecraftVersions: () => invoke('get_minecraft_versions'),
    getLoaderVersions: (loader: string, minecraftVersion: string) =>
      invoke('get_loader_versions', { loader, minecraftVersion }),
    detectJava: () => invoke('detect_java'),
    installInstance: (id: string) => invoke('install_instance', { id }),
    launchInstance: (id: string) => invoke('launch_instance', { id }),
    launchInstanceWithAccount: (id: string, accountId: string) =>
      invoke('launch_instance_with_account', { id, accountId }),

    searchModrinth: (input: unknown) => invoke('search_modrinth', { input }),
    installModrinthModpack: (
      projectId: string,
      preferredMinecraftVersion?: string | null,
      preferredLoader?: string | null,
    ) =>
      invoke('install_modrinth_modpack', {
        projectId,
        preferredMinecraftVersion: orNull(preferredMinecraftVersion),
        preferredLoader: orNull(preferredLoader),
      }),
    pauseModrinthDownload: (paused: boolean) => invoke('pause_modrinth_download', { paused }),
    cancelModrinthDownload: () => invoke('cancel_modrinth_download'),
    installModrinthContent: (projectId: string, projectType: string, instanceId: string) =>
      invoke('install_modrinth_content', { projectId, projectType, instanceId }),

    getDirectServerStatus: (host: string, port?: number | string | null) =>
      invoke('get_direct_server_status', { host, port: isAbsentOrEmpty(port) ? DEFAULT_SERVER_PORT : port }),

    socialLogin: () => invoke('social_login'),
    socialMe: (uuid: string) => invoke('social_me', { uuid }),
    socialSearch: (uuid: string, q: string) => invoke('social_search', { uuid, q }),
    socialFriends: (uuid: string) => invoke('social_friends', { uuid }),
    socialFriendRequest: (uuid: string, target: string) => invoke('social_friend_request', { uuid, target }),
    socialFriendAccept: (uuid: string, target: string) => invoke('social_friend_accept', { uuid, target }),
    socialFriendRemove: (uuid: string, target: string) => invoke('social_friend_remove', { uuid, target }),
    socialMessages: (uuid: string, other: string, after?: string | null) =>
      invoke('social_messages', { uuid, other, after: orNull(after) }),
    socialSend: (uuid: string, to: string, body: string) => invoke('social_send', { uuid, to, body }),
    socialSendImage: (uuid: string, to: string, name: string, dataBase64: string) =>
      invoke('social_send_image', { uuid, to, name, dataBase64 }),
    socialSendSkin: (uuid: string, to: string, name: string, variant: string, skinSource: string) =>
      invoke('social_send_skin', { uuid, to, name, variant, skinSource }),
    socialSkinData: (url: string) => invoke('social_skin_data', { url }),
    socialRealtimeUrl: (uuid: string) => invoke<string>('social_realtime_url', { uuid }),

    pelluxSkinsLogin: (identifier: string, password: string) => invoke('pellux_skins_login', { identifier, password }),
    pelluxSkinsRegister: (email: string, username: string, password: string) =>
      invoke('pellux_skins_register', { email, username, password }),
    pelluxSkinsMe: () => invoke('pellux_skins_me'),
    pelluxSkinsLogout: () => invoke('pellux_skins_logout'),
    pelluxSkinsList: () => invoke('pellux_skins_list'),
    pelluxSkinsUpload: (dataBase64: string, name: string, model: string) =>
      invoke('pellux_skins_upload', { dataBase64, name, model }),
    pelluxSkinsDelete: (filename: string) => invoke('pellux_skins_delete', { filename }),
    pelluxSkinsSkinData: (filename: string) => invoke('pellux_skins_skin_data', { filename }),
    pelluxSkinsUrlData: (url: string) => invoke('pellux_skins_url_data', { url }),
    pelluxSkinsFolders: () => invoke('pellux_skins_folders'),
    pelluxSkinsFolderCreate: (name: string) => invoke('pellux_skins_folder_create', { name }),
    pelluxSkinsFolderRename: (id: string, name: string) => invoke('pellux_skins_folder_rename', { id, name }),
    pelluxSkinsFolderDelete: (id: string) => invoke('pellux_skins_folder_delete', { id }),
    pelluxSkinsFolderCover: (id: string, dataBase64: string) =>
      invoke('pellux_skins_folder_cover', { id, dataBase64 }),
    pelluxSkinsSkinFolder: (filename: string, folderId: string | null) =>
      invoke('pellux_skins_skin_folder', { filename, folderId }),

    listAccounts: () => invoke('list_accounts'),
    loginMicrosoft: () => invoke('login_microsoft'),
    setActiveAccount: (id: string) => invoke('set_active_account', { id }),
    removeAccount: (id: string) => invoke('remove_account', { id }),
    refreshAccount: (id: string) => invoke('refresh_account', { id }),
    listMinecraftSkins: () => invoke('list_minecraft_skins'),
    applyMinecraftSkin: (skinId: string, url: string, variant: string) =>
      invoke('apply_minecraft_skin', { skinId, url, variant }),
    uploadMinecraftSkin: (dataBase64: string, variant: string, name?: string | null) =>
      invoke('upload_minecraft_skin', { dataBase64, variant, name: orNull(name) }),
    renameMinecraftSkin: (skinId: string, name: string) => invoke('rename_minecraft_skin', { skinId, name }),
    exportSkinPng: (filename: string, dataBase64: string) => invoke('export_skin_png', { filename, dataBase64 }),

    getServerCatalog: (force?: boolean | null) =>
      invoke('get_server_catalog', { force: isAbsentOrEmpty(force) ? false : force }),
    addServerAccessKey: (key: string) => invoke('add_server_access_key', { key }),
    getServerProfileStatus: (profileId: string) => invoke('get_server_profile_status', { profileId }),
    getServerLiveStatus: (profileId: string) => invoke('get_server_live_status', { profileId }),
    syncServerProfile: (profileId: string) => invoke('sync_server_profile', { profileId }),
    repairServerProfile: (profileId: string) => invoke('repair_server_profile', { profileId }),
    launchServerProfile: (profileId: string) => invoke('launch_server_profile', { profileId }),
    launchServerProfileWithAccount: (profileId: string, accountId: string) =>
      invoke('launch_server_profile_with_account', { profileId, accountId }),
    openServerProfileFolder: (profileId: string) => invoke('open_server_profile_folder', { profileId }),

    onInstallProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent('minecraft:progress', callback),
    onServerSyncProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent('servers:progress', callback),
    onModrinthProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent('modrinth:progress', callback),
    onGameLog: (callback: (chunk: string) => void): Unsubscribe => subscribeEvent('minecraft:log', callback),
    onLauncherUpdateProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent('launcher:update-progress', callback),
  };
}

export type Launcher = ReturnType<typeof createLauncher>;

declare global {
  interface Window {
    launcher: Launcher;
  }
}

export function installLauncher(): Launcher {
  const launcher = createLauncher();
  window.launcher = launcher;
  return launcher;
}
