// Flows of the personal instance page, the server profile page and the instance content cards.
import { By, until } from 'selenium-webdriver';
import { existsSync, lstatSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, withLauncher, assert, assertEqual, rawCommand, waitGone, waitText, steadyText, freePort, shellReady, innerText, xpathText } from './harness.mjs';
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
