// End-to-end tests of the launcher's real window: splash, bridge commands, core events, root choice.
import { By, until } from 'selenium-webdriver';
import { test, run, withLauncher, assert, assertEqual } from './harness.mjs';
import './shell.mjs';

const DEFAULT_THEME = 'rgb(139, 212, 80)'; // #8bd450
const STORED_THEME = 'rgb(77, 163, 255)'; // #4da3ff

// Splash state right now, then the times at which it starts to fade and leaves the document.
const WATCH_SPLASH = `
  const done = arguments[arguments.length - 1];
  const splash = document.getElementById('pellux-preboot');
  const nav = performance.getEntriesByType('navigation')[0];
  const out = { present: !!splash, domInteractive: nav ? nav.domInteractive : null };
  if (!splash) return done(out);
  out.hiddenAtStart = splash.classList.contains('hide');
  out.opacityAtStart = getComputedStyle(splash).opacity;
  out.logoColor = getComputedStyle(document.getElementById('pellux-preboot-logo')).backgroundColor;
  out.wordColor = getComputedStyle(document.querySelector('#pellux-preboot-name span')).color;
  out.logoAnimation = getComputedStyle(document.getElementById('pellux-preboot-logo')).animationName;
  const observer = new MutationObserver(() => {
    if (out.hideAt === undefined && splash.classList.contains('hide')) out.hideAt = performance.now();
    if (!splash.isConnected) {
      out.removedAt = performance.now();
      observer.disconnect();
      done(out);
    }
  });
  observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
  setTimeout(() => done(out), 5000);
`;

// The message handler itself, without the bridge, for comparison.
const RAW = `const raw = (cmd, args) =>
  window.webkit.messageHandlers.pellux.postMessage(JSON.stringify({ cmd, args })).then((text) => JSON.parse(text));`;

// Every command method of the bridge: its command and the argument keys it sends, in order.
const COMMAND_METHODS = [
  ['getVersion', 'get_version', []],
  ['checkLauncherUpdate', 'check_launcher_update', []],
  ['installLauncherUpdate', 'install_launcher_update', ['update']],
  ['getDataPath', 'get_data_path', []],
  ['getSettings', 'get_settings', []],
  ['saveSettings', 'save_settings', ['settings']],
  ['listInstances', 'list_instances', []],
  ['createInstance', 'create_instance', ['input']],
  ['deleteInstance', 'delete_instance', ['id']],
  ['updateInstancePreferences', 'update_instance_preferences', ['input']],
  ['setInstanceIcon', 'set_instance_icon', ['id', 'icon']],
  ['updatePersonalProfile', 'update_personal_profile', ['input']],
  ['listInstanceScreenshots', 'list_instance_screenshots', ['id']],
  ['deleteInstanceScreenshot', 'delete_instance_screenshot', ['id', 'name']],
  ['listInstanceResourcepacks', 'list_instance_resourcepacks', ['id']],
  ['listInstanceMods', 'list_instance_mods', ['id']],
  ['setInstanceResourcepacks', 'set_instance_resourcepacks', ['id', 'enabled']],
  ['openInstanceFolder', 'open_instance_folder', ['id']],
  ['exportInstanceOptions', 'export_instance_options', ['id']],
  ['importInstanceOptions', 'import_instance_options', ['id']],
  ['copyInstanceOptions', 'copy_instance_options', ['sourceId', 'targetId']],
  ['getMinecraftVersions', 'get_minecraft_versions', []],
  ['getLoaderVersions', 'get_loader_versions', ['loader', 'minecraftVersion']],
  ['detectJava', 'detect_java', []],
  ['installInstance', 'install_instance', ['id']],
  ['launchInstance', 'launch_instance', ['id']],
  ['launchInstanceWithAccount', 'launch_instance_with_account', ['id', 'accountId']],
  ['searchModrinth', 'search_modrinth', ['input']],
  ['installModrinthModpack', 'install_modrinth_modpack', ['projectId', 'preferredMinecraftVersion', 'preferredLoader']],
  ['pauseModrinthDownload', 'pause_modrinth_download', ['paused']],
  ['cancelModrinthDownload', 'cancel_modrinth_download', []],
  ['installModrinthContent', 'install_modrinth_content', ['projectId', 'projectType', 'instanceId']],
  ['getDirectServerStatus', 'get_direct_server_status', ['host', 'port']],
  ['socialLogin', 'social_login', []],
  ['socialMe', 'social_me', ['uuid']],
  ['socialSearch', 'social_search', ['uuid', 'q']],
  ['socialFriends', 'social_friends', ['uuid']],
  ['socialFriendRequest', 'social_friend_request', ['uuid', 'target']],
  ['socialFriendAccept', 'social_friend_accept', ['uuid', 'target']],
  ['socialFriendRemove', 'social_friend_remove', ['uuid', 'target']],
  ['socialMessages', 'social_messages', ['uuid', 'other', 'after']],
  ['socialSend', 'social_send', ['uuid', 'to', 'body']],
  ['socialSendImage', 'social_send_image', ['uuid', 'to', 'name', 'dataBase64']],
  ['socialSendSkin', 'social_send_skin', ['uuid', 'to', 'name', 'variant', 'skinSource']],
  ['socialSkinData', 'social_skin_data', ['url']],
  ['socialRealtimeUrl', 'social_realtime_url', ['uuid']],
  ['pelluxSkinsLogin', 'pellux_skins_login', ['identifier', 'password']],
  ['pelluxSkinsRegister', 'pellux_skins_register', ['email', 'username', 'password']],
  ['pelluxSkinsMe', 'pellux_skins_me', []],
  ['pelluxSkinsLogout', 'pellux_skins_logout', []],
  ['pelluxSkinsList', 'pellux_skins_list', []],
  ['pelluxSkinsUpload', 'pellux_skins_upload', ['dataBase64', 'name', 'model']],
  ['pelluxSkinsDelete', 'pellux_skins_delete', ['filename']],
  ['pelluxSkinsSkinData', 'pellux_skins_skin_data', ['filename']],
  ['pelluxSkinsUrlData', 'pellux_skins_url_data', ['url']],
  ['pelluxSkinsFolders', 'pellux_skins_folders', []],
  ['pelluxSkinsFolderCreate', 'pellux_skins_folder_create', ['name']],
  ['pelluxSkinsFolderRename', 'pellux_skins_folder_rename', ['id', 'name']],
  ['pelluxSkinsFolderDelete', 'pellux_skins_folder_delete', ['id']],
  ['pelluxSkinsFolderCover', 'pellux_skins_folder_cover', ['id', 'dataBase64']],
  ['pelluxSkinsSkinFolder', 'pellux_skins_skin_folder', ['filename', 'folderId']],
  ['listAccounts', 'list_accounts', []],
  ['loginMicrosoft', 'login_microsoft', []],
  ['setActiveAccount', 'set_active_account', ['id']],
  ['removeAccount', 'remove_account', ['id']],
  ['refreshAccount', 'refresh_account', ['id']],
  ['listMinecraftSkins', 'list_minecraft_skins', []],
  ['applyMinecraftSkin', 'apply_minecraft_skin', ['skinId', 'url', 'variant']],
  ['uploadMinecraftSkin', 'upload_minecraft_skin', ['dataBase64', 'variant', 'name']],
  ['renameMinecraftSkin', 'rename_minecraft_skin', ['skinId', 'name']],
  ['exportSkinPng', 'export_skin_png', ['filename', 'dataBase64']],
  ['getServerCatalog', 'get_server_catalog', ['force']],
  ['addServerAccessKey', 'add_server_access_key', ['key']],
  ['getServerProfileStatus', 'get_server_profile_status', ['profileId']],
  ['getServerLiveStatus', 'get_server_live_status', ['profileId']],
  ['syncServerProfile', 'sync_server_profile', ['profileId']],
  ['repairServerProfile', 'repair_server_profile', ['profileId']],
  ['launchServerProfile', 'launch_server_profile', ['profileId']],
  ['launchServerProfileWithAccount', 'launch_server_profile_with_account', ['profileId', 'accountId']],
  ['openServerProfileFolder', 'open_server_profile_folder', ['profileId']],
];
const SUBSCRIPTION_METHODS = ['onInstallProgress', 'onServerSyncProgress', 'onModrinthProgress', 'onGameLog', 'onLauncherUpdateProgress'];

function appBase(url) {
  const u = new URL(url);
  return `${u.protocol}//${u.host}`;
}

test('splash shows the default theme colour, fades 650 ms after the shell mounts, then leaves', () =>
  withLauncher(async (driver) => {
    const s = await driver.executeAsyncScript(WATCH_SPLASH);
    assert(s.present, 'the splash is in the document when the page has loaded');
    assertEqual(s.hiddenAtStart, false, 'splash hidden at start');
    assertEqual(s.opacityAtStart, '1', 'splash opacity at start');
    assertEqual(s.logoColor, DEFAULT_THEME, 'splash logo colour');
    assertEqual(s.wordColor, DEFAULT_THEME, 'colour of "LAUNCHER"');
    assertEqual(s.logoAnimation, 'pellux-preboot-breathe', 'splash logo animation');
    assert(s.hideAt !== undefined && s.removedAt !== undefined, `the splash left the document (${JSON.stringify(s)})`);
    const fadeAfter = s.hideAt - s.domInteractive;
    assert(fadeAfter >= 650 && fadeAfter < 2500, `fade began ${fadeAfter} ms after the document became interactive`);
    const removeAfter = s.removedAt - s.hideAt;
    assert(removeAfter >= 250 && removeAfter < 900, `splash removed ${removeAfter} ms after the fade began`);

    // The shell is what remains, its logo served from the embedded assets.
    const logo = await driver.wait(until.elementLocated(By.css('.app-shell img')), 5000);
    await driver.wait(async () => driver.executeScript('return arguments[0].complete', logo), 5000);
    assertEqual(await driver.executeScript('return arguments[0].naturalWidth', logo), 1254, 'shell logo width');
    assertEqual(await driver.getTitle(), 'Pellux Launcher', 'document title');
  }));

test('splash takes the stored theme colour before the application script runs', () =>
  withLauncher(async (driver) => {
    await driver.executeScript("localStorage.setItem('pellux:theme-color', '#4da3ff')");
    // Let this document's splash leave first, so that a splash seen after the reload is the new one.
    const splashGone = async () => driver.executeScript("return !document.getElementById('pellux-preboot')");
    await driver.wait(splashGone, 5000, 'the first splash left');
    await driver.navigate().refresh();
    await driver.wait(async () => !(await splashGone()), 5000, 'the reloaded document shows its splash');
    const s = await driver.executeAsyncScript(WATCH_SPLASH);
    assert(s.present && !s.hiddenAtStart, 'the splash is shown after the reload');
    assertEqual(s.logoColor, STORED_THEME, 'splash logo colour');
    assertEqual(s.wordColor, STORED_THEME, 'colour of "LAUNCHER"');
    assertEqual(
      await driver.executeScript("return document.documentElement.style.getPropertyValue('--preboot-theme')"),
      '#4da3ff',
      'pre-boot theme property',
    );
  }));

test('with reduced motion the splash logo stands still at full size and opacity', () =>
  withLauncher(
    async (driver) => {
      const r = await driver.executeScript(`
        const logo = document.getElementById('pellux-preboot-logo');
        if (!logo) return { present: false };
        const style = getComputedStyle(logo);
        return {
          present: true,
          reduce: matchMedia('(prefers-reduced-motion: reduce)').matches,
          animation: style.animationName,
          running: logo.getAnimations().length,
          transform: style.transform,
          opacity: style.opacity,
        };
      `);
      assert(r.present, 'the splash logo is shown');
      assertEqual(r.reduce, true, 'the page sees the reduced-motion request');
      assertEqual(
        { animation: r.animation, running: r.running, transform: r.transform, opacity: r.opacity },
        { animation: 'none', running: 0, transform: 'none', opacity: '1' },
        'splash logo',
      );
    },
    { reducedMotion: true },
  ));

test('bridge commands resolve with the result and reject with the core text', () =>
  withLauncher(async (driver) => {
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      ${RAW}
      const settle = (p) => p.then((ok) => ({ ok }), (err) => ({ err, type: typeof err }));
      (async () => ({
        version: await settle(window.launcher.getVersion()),
        unknown: await raw('no_such_command', {}),
        badBridge: await settle(window.launcher.deleteInstance(42)),
        badRaw: await raw('delete_instance', { id: 42 }),
      }))().then(done, (e) => done({ thrown: String(e) }));
    `);
    assert(!r.thrown, `calls failed: ${r.thrown}`);
    assertEqual(r.version, { ok: '1.1.3' }, 'getVersion()');
    assert(typeof r.unknown.err === 'string' && r.unknown.err.includes('no_such_command'),
      `an unknown command is refused with a text naming it: ${JSON.stringify(r.unknown)}`);
    assert(typeof r.badRaw.err === 'string' && r.badRaw.err.length > 0, `bad argument refused: ${JSON.stringify(r.badRaw)}`);
    assertEqual(r.badBridge, { err: r.badRaw.err, type: 'string' }, 'bridge rejection');
  }));

test('bridge sends the argument defaults', () =>
  withLauncher(async (driver) => {
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      // Only what each call posts while it runs: the shell's background loads post too.
      const sent = [];
      let recording = false;
      const handler = window.webkit.messageHandlers.pellux;
      handler.postMessage = (message) => {
        if (recording) sent.push(JSON.parse(message));
        return Promise.resolve('{"ok":null}');
      };
      const l = window.launcher;
      const calls = [
        () => l.getDirectServerStatus('mc.example'),
        () => l.getDirectServerStatus('mc.example', 0),
        () => l.getDirectServerStatus('mc.example', ''),
        () => l.getDirectServerStatus('mc.example', null),
        () => l.getDirectServerStatus('mc.example', 25570),
        () => l.setInstanceIcon('i1', ''),
        () => l.setInstanceIcon('i1'),
        () => l.setInstanceIcon('i1', 'data:image/png;base64,AAAA'),
        () => l.socialMessages('u', 'o'),
        () => l.socialMessages('u', 'o', ''),
        () => l.socialMessages('u', 'o', '42'),
        () => l.getServerCatalog(),
        () => l.getServerCatalog(null),
        () => l.getServerCatalog(true),
        () => l.installModrinthModpack('p', '', ''),
        () => l.installModrinthModpack('p'),
        () => l.installModrinthModpack('p', '1.21.1', 'fabric'),
        () => l.uploadMinecraftSkin('data:image/png;base64,AAAA', 'slim'),
        () => l.uploadMinecraftSkin('data:image/png;base64,AAAA', 'slim', ''),
        () => l.uploadMinecraftSkin('data:image/png;base64,AAAA', 'classic', 'Cape'),
        () => l.listInstances(),
        () => l.saveSettings({ javaPath: null }),
      ];
      const record = (call) => { recording = true; const reply = call(); recording = false; return reply; };
      (async () => { for (const c of calls) await record(c); return sent; })().then(done, (e) => done({ thrown: String(e) }));
    `);
    assert(Array.isArray(r), `calls failed: ${JSON.stringify(r)}`);
    assertEqual(r, [
      { cmd: 'get_direct_server_status', args: { host: 'mc.example', port: 25565 } },
      { cmd: 'get_direct_server_status', args: { host: 'mc.example', port: 25565 } },
      { cmd: 'get_direct_server_status', args: { host: 'mc.example', port: 25565 } },
      { cmd: 'get_direct_server_status', args: { host: 'mc.example', port: 25565 } },
      { cmd: 'get_direct_server_status', args: { host: 'mc.example', port: 25570 } },
      { cmd: 'set_instance_icon', args: { id: 'i1', icon: null } },
      { cmd: 'set_instance_icon', args: { id: 'i1', icon: null } },
      { cmd: 'set_instance_icon', args: { id: 'i1', icon: 'data:image/png;base64,AAAA' } },
      { cmd: 'social_messages', args: { uuid: 'u', other: 'o', after: null } },
      { cmd: 'social_messages', args: { uuid: 'u', other: 'o', after: null } },
      { cmd: 'social_messages', args: { uuid: 'u', other: 'o', after: '42' } },
      { cmd: 'get_server_catalog', args: { force: false } },
      { cmd: 'get_server_catalog', args: { force: false } },
      { cmd: 'get_server_catalog', args: { force: true } },
      { cmd: 'install_modrinth_modpack', args: { projectId: 'p', preferredMinecraftVersion: null, preferredLoader: null } },
      { cmd: 'install_modrinth_modpack', args: { projectId: 'p', preferredMinecraftVersion: null, preferredLoader: null } },
      { cmd: 'install_modrinth_modpack', args: { projectId: 'p', preferredMinecraftVersion: '1.21.1', preferredLoader: 'fabric' } },
      { cmd: 'upload_minecraft_skin', args: { dataBase64: 'data:image/png;base64,AAAA', variant: 'slim', name: null } },
      { cmd: 'upload_minecraft_skin', args: { dataBase64: 'data:image/png;base64,AAAA', variant: 'slim', name: null } },
      { cmd: 'upload_minecraft_skin', args: { dataBase64: 'data:image/png;base64,AAAA', variant: 'classic', name: 'Cape' } },
      { cmd: 'list_instances', args: {} },
      { cmd: 'save_settings', args: { settings: { javaPath: null } } },
    ], 'messages sent');
  }));

test('every bridge method sends its own command with its argument keys in order', () =>
  withLauncher(async (driver) => {
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const table = arguments[0];
      // Only what each call posts while it runs: the shell's background loads post too.
      const sent = [];
      let recording = false;
      window.webkit.messageHandlers.pellux.postMessage = (message) => {
        const { cmd, args } = JSON.parse(message);
        if (recording) sent.push({ cmd, keys: Object.keys(args), values: Object.values(args) });
        return Promise.resolve('{"ok":null}');
      };
      (async () => {
        const out = { names: Object.keys(window.launcher).sort(), calls: [] };
        for (const [method, , keys] of table) {
          // Plain texts: no default of the bridge applies to them.
          recording = true;
          const reply = window.launcher[method](...keys.map((_, i) => 'v' + i));
          recording = false;
          await reply;
          out.calls.push([method, sent.splice(0)]);
        }
        return out;
      })().then(done, (e) => done({ thrown: String(e) }));
    `, COMMAND_METHODS);
    assert(!r.thrown, `calls failed: ${r.thrown}`);
    assertEqual(r.names, [...COMMAND_METHODS.map(([m]) => m), ...SUBSCRIPTION_METHODS].sort(), 'methods of window.launcher');
    for (const [[method, cmd, keys], [called, message]] of COMMAND_METHODS.map((row, i) => [row, r.calls[i]])) {
      assertEqual([called, message], [method, [{ cmd, keys, values: keys.map((_, i) => 'v' + i) }]], method);
    }
  }));

test('core events reach subscribed callbacks only', () =>
  withLauncher(async (driver) => {
    const r = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      ${RAW}
      const got = { progress: [], log: [], dropped: [], early: [] };
      window.launcher.onInstallProgress((p) => got.progress.push(p));
      window.launcher.onGameLog((chunk) => got.log.push(chunk));
      // Unsubscribed once its registration has completed...
      const dropLater = window.launcher.onInstallProgress((p) => got.dropped.push(p));
      // ...and before it could complete.
      window.launcher.onInstallProgress((p) => got.early.push(p))();
      const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
      (async () => {
        await tick();
        dropLater();
        const progress = { stage: 'libraries', current: 3, total: 7, message: 'Bibliothèques' };
        const a = await raw('__test_emit', { event: 'minecraft:progress', payload: progress });
        const b = await raw('__test_emit', { event: 'minecraft:log', payload: 'ligne é\\n' });
        const c = await raw('__test_emit', { event: 'modrinth:progress', payload: progress });
        const until = performance.now() + 3000;
        while ((got.progress.length < 1 || got.log.length < 1) && performance.now() < until) await tick();
        await new Promise((resolve) => setTimeout(resolve, 100));
        return { replies: [a, b, c], got };
      })().then(done, (e) => done({ thrown: String(e) }));
    `);
    assert(!r.thrown, `calls failed: ${r.thrown}`);
    for (const reply of r.replies) assert(!('err' in reply), `__test_emit refused: ${JSON.stringify(reply)}`);
    assertEqual(r.got.progress, [{ stage: 'libraries', current: 3, total: 7, message: 'Bibliothèques' }], 'progress received');
    assertEqual(r.got.log, ['ligne é\n'], 'log chunks received');
    assertEqual(r.got.dropped, [], 'events after unsubscribe');
    assertEqual(r.got.early, [], 'events after an early unsubscribe');
  }));

test('a session-log address shows the console root without the splash', () =>
  withLauncher(async (driver) => {
    const base = appBase(await driver.getCurrentUrl());
    for (const [query, pid] of [['pelluxLogs=42&account=A%26B', '#42'], ['pelluxLogs=', '#0'], ['pelluxLogs', '#0']]) {
      await driver.get(`${base}/index.html?${query}`);
      const title = await driver.wait(until.elementLocated(By.css('.session-log-console .session-log-title')), 5000);
      assert((await title.getText()).includes(pid), `console title shows ${pid}`);
      const state = await driver.executeScript(
        "return { splash: !!document.getElementById('pellux-preboot'), shell: !!document.querySelector('.app-shell') }",
      );
      assertEqual(state, { splash: false, shell: false }, `splash and shell with ?${query}`);
    }
  }));

const ok = await run();
process.exit(ok ? 0 : 1);
