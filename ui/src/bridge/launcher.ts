import { invoke, type CommandArgs } from './transport';
import { subscribeEvent, type Unsubscribe } from './events';
import {
  EVENTS,
  type BridgeMethods,
  type CreateInstanceInput,
  type InstancePreferencesInput,
  type LauncherSettings,
  type LauncherUpdateInfo,
  type LoaderType,
  type MethodArgs,
  type MethodResults,
  type ModrinthSearchInput,
  type PersonalProfileInput,
  type ProgressPayload,
} from '../generated/contract';

// "Absent or empty": not given, null, an empty text, 0 or false.
function isAbsentOrEmpty(value: unknown): value is undefined | null | '' | 0 | false {
  return value === undefined || value === null || value === '' || value === 0 || value === false;
}

function orNull<T>(value: T | null | undefined): T | null {
  return isAbsentOrEmpty(value) ? null : (value as T);
}

const DEFAULT_SERVER_PORT = 25565;

/** A command method of the bridge: `args` turns the method's parameters into the argument object. */
interface CommandMethod<P extends unknown[], A extends CommandArgs> {
  args: (...params: P) => A;
}

function command<P extends unknown[] = [], A extends CommandArgs = Record<string, never>>(
  args?: (...params: P) => A,
): CommandMethod<P, A> {
  return { args: args ?? (() => ({}) as A) };
}

// Each method's promise gives what the core's declaration says its command answers. A method whose
// argument object is not the one its command reads (a parameter wider than the command takes) is
// no method at all, so the checks below fail on it.
type CommandMethods<T> = {
  [M in keyof T]: T[M] extends CommandMethod<infer P, infer A>
    ? M extends keyof MethodArgs
      ? [A] extends [MethodArgs[M]]
        ? (...params: P) => Promise<MethodResults[M]>
        : { sendsWhatItsCommandDoesNotRead: A }
      : (...params: P) => Promise<never>
    : never;
};

// Each method calls the command named after it, in snake_case (listInstances: list_instances).
function commandName(method: string): string {
  return method.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
}

// The table's constraint names no parameter types: a contextual `never` would be inferred into every
// `command()` written without explicit parameters.
function bindCommands<T extends Record<string, { args: unknown }>>(table: T): CommandMethods<T> {
  const methods: Record<string, (...params: unknown[]) => Promise<unknown>> = {};
  for (const [method, entry] of Object.entries(table)) {
    const cmd = commandName(method);
    const args = entry.args as (...params: unknown[]) => CommandArgs;
    methods[method] = (...params) => invoke(cmd, args(...params));
  }
  return methods as CommandMethods<T>;
}

/** One method per command the pages call and one subscription per core event they follow. */
export function createLauncher() {
  return {
    ...bindCommands({
      getVersion: command(),
      checkLauncherUpdate: command(),
      installLauncherUpdate: command((update: LauncherUpdateInfo) => ({ update })),
      getDataPath: command(),
      getSettings: command(),
      saveSettings: command((settings: LauncherSettings) => ({ settings })),

      listInstances: command(),
      createInstance: command((input: CreateInstanceInput) => ({ input })),
      deleteInstance: command((id: string) => ({ id })),
      updateInstancePreferences: command((input: InstancePreferencesInput) => ({ input })),
      setInstanceIcon: command((id: string, icon?: string | null) => ({ id, icon: orNull(icon) })),
      updatePersonalProfile: command((input: PersonalProfileInput) => ({ input })),
      listInstanceScreenshots: command((id: string) => ({ id })),
      deleteInstanceScreenshot: command((id: string, name: string) => ({ id, name })),
      listInstanceResourcepacks: command((id: string) => ({ id })),
      listInstanceMods: command((id: string) => ({ id })),
      setInstanceResourcepacks: command((id: string, enabled: string[]) => ({ id, enabled })),
      openInstanceFolder: command((id: string) => ({ id })),
      exportInstanceOptions: command((id: string) => ({ id })),
      importInstanceOptions: command((id: string) => ({ id })),
      copyInstanceOptions: command((sourceId: string, targetId: string) => ({ sourceId, targetId })),

      getMinecraftVersions: command(),
      getLoaderVersions: command((loader: LoaderType, minecraftVersion: string) => ({ loader, minecraftVersion })),
      detectJava: command(),
      installInstance: command((id: string) => ({ id })),
      launchInstance: command((id: string) => ({ id })),
      launchInstanceWithAccount: command((id: string, accountId: string) => ({ id, accountId })),

      searchModrinth: command((input: ModrinthSearchInput) => ({ input })),
      installModrinthModpack: command(
        (projectId: string, preferredMinecraftVersion?: string | null, preferredLoader?: string | null) => ({
          projectId,
          preferredMinecraftVersion: orNull(preferredMinecraftVersion),
          preferredLoader: orNull(preferredLoader),
        }),
      ),
      pauseModrinthDownload: command((paused: boolean) => ({ paused })),
      cancelModrinthDownload: command(),
      installModrinthContent: command(
        (projectId: string, projectType: string, instanceId: string) =>
          ({ projectId, projectType, instanceId }),
      ),

      getDirectServerStatus: command(
        (host: string, port?: number | null) =>
          ({ host, port: isAbsentOrEmpty(port) ? DEFAULT_SERVER_PORT : port }),
      ),

      socialLogin: command(),
      socialMe: command((uuid: string) => ({ uuid })),
      socialSearch: command((uuid: string, q: string) => ({ uuid, q })),
      socialFriends: command((uuid: string) => ({ uuid })),
      socialFriendRequest: command((uuid: string, target: string) => ({ uuid, target })),
      socialFriendAccept: command((uuid: string, target: string) => ({ uuid, target })),
      socialFriendRemove: command((uuid: string, target: string) => ({ uuid, target })),
      socialMessages: command(
        (uuid: string, other: string, after?: string | null) =>
          ({ uuid, other, after: orNull(after) }),
      ),
      socialSend: command((uuid: string, to: string, body: string) => ({ uuid, to, body })),
      socialSendImage: command(
        (uuid: string, to: string, name: string, dataBase64: string) =>
          ({ uuid, to, name, dataBase64 }),
      ),
      socialSendSkin: command(
        (uuid: string, to: string, name: string, variant: string, skinSource: string) =>
          ({ uuid, to, name, variant, skinSource }),
      ),
      socialSkinData: command((url: string) => ({ url })),
      socialImageAddress: command((url: string) => ({ url })),
      socialRealtimeUrl: command((uuid: string) => ({ uuid })),

      pelluxSkinsLogin: command((identifier: string, password: string) => ({ identifier, password })),
      pelluxSkinsRegister: command(
        (email: string, username: string, password: string) =>
          ({ email, username, password }),
      ),
      pelluxSkinsMe: command(),
      pelluxSkinsLogout: command(),
      pelluxSkinsList: command(),
      pelluxSkinsUpload: command((dataBase64: string, name: string, model: string) => ({ dataBase64, name, model })),
      pelluxSkinsDelete: command((filename: string) => ({ filename })),
      pelluxSkinsSkinData: command((filename: string) => ({ filename })),
      pelluxSkinsUrlData: command((url: string) => ({ url })),
      pelluxSkinsFolders: command(),
      pelluxSkinsFolderCreate: command((name: string) => ({ name })),
      pelluxSkinsFolderRename: command((id: string, name: string) => ({ id, name })),
      pelluxSkinsFolderDelete: command((id: string) => ({ id })),
      pelluxSkinsFolderCover: command((id: string, dataBase64: string) => ({ id, dataBase64 })),
      pelluxSkinsSkinFolder: command((filename: string, folderId: string | null) => ({ filename, folderId })),

      listAccounts: command(),
      loginMicrosoft: command(),
      setActiveAccount: command((id: string) => ({ id })),
      removeAccount: command((id: string) => ({ id })),
      refreshAccount: command((id: string) => ({ id })),
      listMinecraftSkins: command(),
      applyMinecraftSkin: command((skinId: string, url: string, variant: string) => ({ skinId, url, variant })),
      uploadMinecraftSkin: command(
        (dataBase64: string, variant: string, name?: string | null) =>
          ({ dataBase64, variant, name: orNull(name) }),
      ),
      renameMinecraftSkin: command((skinId: string, name: string) => ({ skinId, name })),
      exportSkinPng: command((filename: string, dataBase64: string) => ({ filename, dataBase64 })),

      getServerCatalog: command((force?: boolean | null) => ({ force: isAbsentOrEmpty(force) ? false : force })),
      addServerAccessKey: command((key: string) => ({ key })),
      getServerProfileStatus: command((profileId: string) => ({ profileId })),
      getServerLiveStatus: command((profileId: string) => ({ profileId })),
      syncServerProfile: command((profileId: string) => ({ profileId })),
      repairServerProfile: command((profileId: string) => ({ profileId })),
      launchServerProfile: command((profileId: string) => ({ profileId })),
      launchServerProfileWithAccount: command((profileId: string, accountId: string) => ({ profileId, accountId })),
      openServerProfileFolder: command((profileId: string) => ({ profileId })),
    }),

    onInstallProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent(EVENTS.installProgress, callback),
    onServerSyncProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent(EVENTS.serverProgress, callback),
    onModrinthProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent(EVENTS.modrinthProgress, callback),
    onGameLog: (callback: (chunk: string) => void): Unsubscribe => subscribeEvent(EVENTS.gameLog, callback),
    onLauncherUpdateProgress: (callback: (payload: ProgressPayload) => void): Unsubscribe =>
      subscribeEvent(EVENTS.updateProgress, callback),
  };
}

export type Launcher = ReturnType<typeof createLauncher>;

// The type check holds the bridge to the core's command declaration: every command has its method
// under its name, taking no argument the command does not read and sending its argument object as
// the command reads it, and every other method follows an event.
export const everyCommandHasItsMethod = (launcher: Launcher): BridgeMethods => launcher;
type WithoutCommand = Exclude<keyof Launcher, keyof BridgeMethods | `on${string}`>;
export const everyMethodHasItsCommand: [WithoutCommand] extends [never] ? true : WithoutCommand = true;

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
