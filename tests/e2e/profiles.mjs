// Flows of the personal instance page, the server profile page and the instance content cards.
import { By, until } from 'selenium-webdriver';
import { spawn } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  test,
  withLauncher,
  withTool,
  assert,
  assertEqual,
  rawCommand,
  waitGone,
  waitText,
  steadyText,
  freePort,
  shellReady,
  innerText,
  xpathText,
  closedRemotes,
  trackProcess,
  untrackProcess,
} from './harness.mjs';
import { catalogProfile, instanceFile, settingsFile } from './fixtures.mjs';

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);
const GAME = 'PelluxLauncher/instances/perso/minecraft';

function personalFiles(fields = {}) {
  return {
    ...settingsFile(),
    ...instanceFile('perso', { name: 'Perso', pinned: true, ...fields }),
    [`${GAME}/options.txt`]: 'version:3955\nresourcePacks:["vanilla","file/Alpha Pack"]\nlang:fr_fr\n',
    [`${GAME}/resourcepacks/Alpha Pack/pack.mcmeta`]: '{"pack":{"pack_format":34,"description":"Alpha"}}',
    [`${GAME}/resourcepacks/Beta Pack/pack.mcmeta`]: '{"pack":{"pack_format":34,"description":"Beta"}}',
    [`${GAME}/mods/sodium-fabric.jar`]: 'not a real jar',
    [`${GAME}/screenshots/shot.png`]: PNG,
  };
}

const button = (scope, name) =>
  scope.findElement(By.xpath(`.//button[normalize-space(.)=${xpathText(name)} or @aria-label=${xpathText(name)}]`));


async function openEntry(driver, key) {
  await shellReady(driver);
  const entry = await driver.wait(until.elementLocated(By.css(`.sidebar [data-server-order-key="${key}"]`)), 10000);
  await entry.click();
}


const readInstance = (dataHome) =>
  JSON.parse(readFileSync(join(dataHome, 'PelluxLauncher/instances/perso/instance.json'), 'utf8'));

test('personal page: the cards list the packs, the mod and the screenshot; Activer writes options.txt; a confirmed deletion removes the shot', () =>
  withLauncher(
    async (driver, { dataHome }) => {
      await openEntry(driver, 'personal:perso');
      await driver.wait(until.elementLocated(By.css('.personal-profile-page')), 5000);
      const packsCard = await driver.findElement(By.css('.resourcepack-card'));
      const packsSummary = await packsCard.findElement(By.css('.resourcepack-summary'));
      await driver.wait(async () => (await innerText(driver, packsSummary)).includes('2 packs · 1 actif'), 5000, 'pack count');
      await packsSummary.click();
      const packNames = async () =>
        driver.executeScript('return [...document.querySelectorAll(".resourcepack-row strong")].map((e) => e.textContent)');
      await driver.wait(async () => (await packNames()).length === 2, 5000, 'two pack rows');
      assertEqual(await packNames(), ['Alpha Pack', 'Beta Pack'], 'pack rows');

      const modsSummary = await driver.findElement(By.css('.modlist-summary'));
      assert((await innerText(driver, modsSummary)).includes('1 mod · 1 actif'), 'mod count');
      await modsSummary.click();
      const modRow = await driver.wait(until.elementLocated(By.css('.modlist-row')), 5000);
      assert((await innerText(driver, modRow)).includes('sodium fabric'), 'the mod row names the mod');

      await button(packsCard, 'Activer Beta Pack').click();
      const options = join(dataHome, GAME, 'options.txt');
      await driver.wait(
        () => readFileSync(options, 'utf8').split('\n').some((line) => line.startsWith('resourcePacks:') && line.includes('"file/Beta Pack"')),
        5000,
        'the resourcePacks line names Beta Pack',
      );
      const betaRow = await driver.findElement(By.xpath('//li[contains(@class,"resourcepack-row")][.//strong[.="Beta Pack"]]'));
      await driver.wait(async () => (await innerText(driver, betaRow)).includes('ACTIF · PRIORITÉ'), 5000, 'Beta Pack is enabled');

      const tile = await driver.wait(until.elementLocated(By.css('.screenshot-tile')), 5000);
      assertEqual((await innerText(driver, tile)).trim(), 'shot.png', 'screenshot tile');
      await tile.click();
      const lightbox = await driver.wait(until.elementLocated(By.css('.screenshot-lightbox')), 5000);
      await button(lightbox, 'Supprimer').click();
      await driver.wait(until.alertIsPresent(), 5000);
      const confirm = await driver.switchTo().alert();
      assertEqual(await confirm.getText(), 'Supprimer shot.png ?', 'confirmation text');
      await confirm.accept();
      await waitGone(driver, By.css('.screenshot-lightbox'), 'the enlarged view closed');
      await waitGone(driver, By.css('.screenshot-tile'), 'the tile is gone');
      assert(!existsSync(join(dataHome, GAME, 'screenshots/shot.png')), 'the screenshot file is gone');
      await driver.findElement(By.css('.screenshot-empty'));
    },
    { files: personalFiles() },
  ));

test('a screenshot whose name is not UTF-8 shows with a replacement character and its deletion removes that file', () =>
  withLauncher(
    async (driver, { dataHome }) => {
      // bad<0xFF>.png: bytes no text holds, so the path is given as bytes.
      const folder = join(dataHome, GAME, 'screenshots');
      const named = (byte) => Buffer.concat([Buffer.from(`${folder}/bad`), Buffer.from([byte]), Buffer.from('.png')]);
      const bad = named(0xff);
      writeFileSync(bad, PNG);
      // Shown under the same name but left out of the list: a folder and a link to nothing.
      mkdirSync(named(0xfe));
      symlinkSync(join(folder, 'nothing-here'), named(0xfd));
      await openEntry(driver, 'personal:perso');
      const card = await driver.wait(until.elementLocated(By.css('.screenshot-card')), 5000);
      await button(card, 'Actualiser').click();
      const tile = await driver.wait(
        until.elementLocated(By.xpath(`//button[contains(@class,"screenshot-tile")][.//span[.="bad\uFFFD.png"]]`)),
        5000,
      );
      await driver.executeScript('arguments[0].scrollIntoView({block: "center"})', tile);
      if (process.env.PELLUX_E2E_SCREENSHOT) writeFileSync(process.env.PELLUX_E2E_SCREENSHOT, await driver.takeScreenshot(), 'base64');
      await tile.click();
      const lightbox = await driver.wait(until.elementLocated(By.css('.screenshot-lightbox')), 5000);
      await button(lightbox, 'Supprimer').click();
      await driver.wait(until.alertIsPresent(), 5000);
      await (await driver.switchTo().alert()).accept();
      await waitGone(driver, By.css('.screenshot-lightbox'), 'the enlarged view closed');
      await driver.wait(() => !existsSync(bad), 5000, 'the file the tile showed is gone');
      assert(existsSync(join(folder, 'shot.png')), 'the other screenshot stays');
      assert(lstatSync(named(0xfe)).isDirectory() && lstatSync(named(0xfd)).isSymbolicLink(), 'what the list left out stays');
    },
    { files: personalFiles() },
  ));

test('personal page: Enregistrer stores description and accent; Désépingler drops the entry and shows Instances', () =>
  withLauncher(
    async (driver, { dataHome }) => {
      await openEntry(driver, 'personal:perso');
      const description = await driver.wait(until.elementLocated(By.css('.personal-editor textarea')), 5000);
      await description.sendKeys('Ma base de survie');
      const colour = await driver.findElement(By.css('.personal-color-control input[type="color"]'));
      await driver.executeScript(
        `const input = arguments[0];
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '#4da3ff');
         input.dispatchEvent(new Event('input', { bubbles: true }));`,
        colour,
      );
      await driver.wait(until.elementTextIs(await driver.findElement(By.css('.personal-color-control span')), '#4DA3FF'), 5000);
      const save = await driver.findElement(By.css('.personal-save'));
      await save.click();
      await driver.wait(() => readInstance(dataHome).customAccent === '#4da3ff', 5000, 'the accent is stored');
      const stored = readInstance(dataHome);
      assertEqual([stored.customDescription, stored.customAccent, stored.pinned], ['Ma base de survie', '#4da3ff', true], 'stored fields');

      await (await driver.findElement(By.css('.personal-unpin'))).click();
      await waitGone(driver, By.css('.sidebar [data-server-order-key="personal:perso"]'), 'the sidebar entry left');
      await driver.wait(until.elementLocated(By.css('.instances-page')), 5000);
      assertEqual(readInstance(dataHome).pinned, false, 'pinned in the record');
    },
    { files: personalFiles() },
  ));

test('personal page: "↻ Vérifier le serveur" on a closed local port reads "Hors ligne / inaccessible"', async () => {
  const port = await freePort();
  await withLauncher(
    async (driver) => {
      await openEntry(driver, 'personal:perso');
      const card = await driver.wait(until.elementLocated(By.css('.pinned-server-card')), 5000);
      assertEqual(await card.findElement(By.css('input[type="text"]')).getAttribute('value'), '127.0.0.1', 'address');
      await button(card, '↻ Vérifier le serveur').click();
      const pill = await driver.wait(until.elementLocated(By.css('.server-live-pill')), 5000);
      await driver.wait(until.elementTextIs(pill, 'Hors ligne / inaccessible'), 8000);
      assertEqual(await pill.getAttribute('class'), 'server-live-pill offline', 'pill class');
    },
    { files: personalFiles({ serverHost: '127.0.0.1', serverPort: port }) },
  );
});

test('server page: "survie" opens; Installer shows the core answer to sync_server_profile and reads JOUER again', () =>
  withLauncher(async (driver) => {
    const survie = catalogProfile('survie', 'Survie', { description: 'Le serveur survie', pack: { version: '1.4.0', manifest: null } });
    await driver.executeScript('localStorage.setItem("pellux.catalog.lastGood", arguments[0])', JSON.stringify([survie]));
    await driver.navigate().refresh();
    await openEntry(driver, 'hub:survie');
    const page = await driver.wait(until.elementLocated(By.css('.server-profile-page')), 5000);
    await waitText(driver, await page.findElement(By.css('h1')), 'Survie', 'title');
    await driver.wait(until.elementTextContains(page, 'Pas encore installé'), 5000);
    const play = await page.findElement(By.css('.play-button'));
    await button(page, 'Installer').click();
    const error = await driver.wait(until.elementLocated(By.css('.launch-error')), 10000);
    const raw = await rawCommand(driver, 'sync_server_profile', { profileId: 'survie' });
    assert(typeof raw.err === 'string' && raw.err.length > 0, `the sync fails: ${JSON.stringify(raw)}`);
    assertEqual(steadyText(await innerText(driver, error)), steadyText(raw.err), 'error line');
    await driver.wait(async () => (await play.getAttribute('disabled')) === null, 5000, 'play enabled again');
    assertEqual(await innerText(driver, play.findElement(By.css('.stable-label-text'))), 'JOUER', 'play label');
  }));

test('with reduced motion the screenshot view opens without animation', () =>
  withLauncher(
    async (driver) => {
      await openEntry(driver, 'personal:perso');
      const tile = await driver.wait(until.elementLocated(By.css('.screenshot-tile')), 10000);
      await tile.click();
      await driver.wait(until.elementLocated(By.css('.screenshot-lightbox')), 5000);
      const motion = await driver.executeScript(`
        return { backdrop: getComputedStyle(document.querySelector('.screenshot-lightbox')).animationName,
                 frame: getComputedStyle(document.querySelector('.screenshot-lightbox-frame')).animationName,
                 running: document.getAnimations().length };`);
      assertEqual(motion, { backdrop: 'none', frame: 'none', running: 0 }, 'lightbox animations');
    },
    { reducedMotion: true, files: personalFiles() },
  ));

// The managed instance of "survie", whose pack holds one mod that takes a few seconds to come.
const SERVER_GAME = 'PelluxLauncher/instances/srv/minecraft';
const SLOW_PACK_MS = 5000;
const SERVER_OPTIONS = 'version:3955\nresourcePacks:["vanilla","file/Alpha Pack"]\nlang:fr_fr\n';

function slowPackScenario(folder) {
  const survie = catalogProfile('survie', 'Survie', { pack: { version: '1.4.0', manifest: '${base}/manifest.json' } });
  const manifest = { version: '1.4.0', files: [{ path: 'mods/lent.jar', url: '${base}/lent.jar' }] };
  const scenario = join(folder, 'scenario.json');
  writeFileSync(
    scenario,
    JSON.stringify({
      routes: [
        { method: 'POST', path: '/api/catalog.php', body: JSON.stringify({ version: 1, servers: [survie] }), contentType: 'application/json', template: true },
        { path: '/manifest.json', body: JSON.stringify(manifest), contentType: 'application/json', template: true },
        { path: '/lent.jar', body: 'jar', delayMs: SLOW_PACK_MS },
      ],
    }),
  );
  return scenario;
}

const slowPackFiles = () => ({
  ...settingsFile(),
  ...instanceFile('perso', { name: 'Perso', pinned: true }),
  [`PelluxLauncher/instances/perso/minecraft/options.txt`]: 'lang:en_us\nfov:0.5\n',
  ...instanceFile('srv', { name: 'Survie', sourceProfileId: 'survie', sourceProfileVersion: '1.4.0' }),
  [`${SERVER_GAME}/options.txt`]: SERVER_OPTIONS,
  [`${SERVER_GAME}/resourcepacks/Alpha Pack/pack.mcmeta`]: '{"pack":{"pack_format":34,"description":"Alpha"}}',
  [`${SERVER_GAME}/resourcepacks/Beta Pack/pack.mcmeta`]: '{"pack":{"pack_format":34,"description":"Beta"}}',
});

// The fixture's requests for the slow pack file so far.
const slowRequests = (log) =>
  existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((line) => line.includes('"/lent.jar"')).length : 0;

test('server page: during a sync with a slow pack the options and pack cards are disabled and say why; a sync of another process gets the core refusal in view', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'pellux-slow-pack-'));
  const log = join(folder, 'requests.log');
  const syncing = 'Synchronisation du profil en cours : réessaie une fois qu’elle est terminée.';
  const held = 'Synchronisation du profil en cours : disponible une fois qu’elle est terminée.';
  try {
    await withTool('pellux-fixture-server', ['--log', log, slowPackScenario(folder)], 1, ([port]) =>
      withLauncher(
        async (driver, { home, dataHome }) => {
          await openEntry(driver, 'hub:survie');
          const page = await driver.wait(until.elementLocated(By.css('.server-profile-page')), 10000);
          await driver.wait(until.elementTextContains(page, 'Profil à jour'), 10000);
          const optionsCard = await driver.wait(until.elementLocated(By.css('.options-transfer-card')), 5000);
          const packsCard = await driver.findElement(By.css('.resourcepack-card'));
          await (await packsCard.findElement(By.css('.resourcepack-summary'))).click();
          const activate = await driver.wait(until.elementLocated(By.xpath('//button[@aria-label="Activer Beta Pack"]')), 5000);
          const copy = await optionsCard.findElement(By.css('.options-instance-copy button'));
          const importButton = await button(optionsCard, 'Importer des contrôles');
          const disabled = async () =>
            Promise.all([copy, importButton, activate].map(async (b) => (await b.getAttribute('disabled')) !== null));
          await driver.wait(async () => (await disabled()).every((d) => !d), 5000, 'the cards are usable before the sync');

          // JOUER: its quick sync waits on the slow pack file.
          await (await page.findElement(By.css('.play-button'))).click();
          await driver.wait(async () => (await disabled()).every(Boolean), 5000, 'the cards are disabled during the sync');
          const notes = await driver.findElements(By.css('.content-sync-note'));
          assertEqual(await Promise.all(notes.map((n) => innerText(driver, n))), [held, held], 'the reason on both cards');
          assert(slowRequests(log) <= 1, 'still within the sync');
          await driver.executeScript('arguments[0].scrollIntoView({block: "start"})', optionsCard);
          if (process.env.PELLUX_E2E_SCREENSHOT) writeFileSync(process.env.PELLUX_E2E_SCREENSHOT, await driver.takeScreenshot(), 'base64');
          await driver.wait(async () => (await disabled()).every((d) => !d), SLOW_PACK_MS + 10000, 'usable again once the sync ended');
          assertEqual(readFileSync(join(dataHome, SERVER_GAME, 'mods/lent.jar'), 'utf8'), 'jar', 'the pack file landed');
          assertEqual((await driver.findElements(By.css('.content-sync-note'))).length, 0, 'no reason left');

          // Another process syncs the same profile: the page does not know it, the core refuses.
          // Without the pack file in place, its sync fetches it again, as slowly.
          rmSync(join(dataHome, SERVER_GAME, 'mods/lent.jar'));
          const other = spawn(join(process.env.PELLUX_E2E_TOOLS, 'pellux-invoke'), ['launch_server_profile', '{"profileId":"survie"}'], {
            env: { ...process.env, ...closedRemotes(await freePort()), PELLUX_SERVICES_URL: `http://127.0.0.1:${port}`, HOME: home, XDG_DATA_HOME: dataHome },
            stdio: 'ignore',
          });
          trackProcess(other.pid);
          const ended = new Promise((resolve) => other.once('exit', resolve));
          try {
            await driver.wait(() => slowRequests(log) === 2, 10000, 'the other process is within its sync');
            await activate.click();
            const refused = await driver.wait(until.elementLocated(By.css('.resourcepack-error')), 5000);
            await waitText(driver, refused, syncing, 'the pack card shows the refusal');
            await copy.click();
            const errorLine = await driver.wait(until.elementLocated(By.css('.launch-error')), 5000);
            await waitText(driver, errorLine, syncing, 'the error line shows the refusal of the copy');
            const inView = await driver.executeScript(
              'const r = arguments[0].getBoundingClientRect(); return r.top >= 0 && r.bottom <= window.innerHeight;',
              errorLine,
            );
            assert(inView, 'the error line is in view');
            assertEqual(readFileSync(join(dataHome, SERVER_GAME, 'options.txt'), 'utf8'), SERVER_OPTIONS, 'options.txt unchanged');
            assert(!existsSync(join(dataHome, SERVER_GAME, 'options.txt.pellux-backup')), 'no backup written');
          } finally {
            await ended;
            untrackProcess(other.pid);
          }
        },
        { files: slowPackFiles(), env: { PELLUX_SERVICES_URL: `http://127.0.0.1:${port}` } },
      ),
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
