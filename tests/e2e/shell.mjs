// Flows of the application shell, the settings page and the session-log console in the real window.
import { By, until } from 'selenium-webdriver';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, withLauncher, assert, assertEqual, rawCommand, emitEvent, domText, waitText, shellReady, navEntry } from './harness.mjs';
import { accountsFile, catalogProfile, instanceFile, settingsFile, storedAccount, SETTINGS_FILE } from './fixtures.mjs';

const BLUE = 'rgb(77, 163, 255)'; // #4da3ff

const serverKeys = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.sidebar [data-server-order-key]')].map((e) => e.getAttribute('data-server-order-key'))",
  );

async function waitForServerKeys(driver, expected) {
  let seen;
  await driver.wait(async () => {
    seen = await serverKeys(driver);
    return JSON.stringify(seen) === JSON.stringify(expected);
  }, 10000).catch(() => {
    throw new Error(`server list: expected ${JSON.stringify(expected)}, got ${JSON.stringify(seen)}`);
  });
}

const button = (driver, name) => driver.findElement(By.xpath(`//button[normalize-space(.)=${JSON.stringify(name)} or @aria-label=${JSON.stringify(name)}]`));

/** The splash covers the window until it has faded: wait for it before pointing at anything. */


test('the sidebar lists a pinned instance, the core version and the unreachable catalog', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      const entry = await driver.wait(until.elementLocated(By.css('[data-server-order-key="personal:solo"]')), 10000);
      // Server entries take no text selection, which WebDriver's visible text follows: read their text.
      const entryText = () => driver.executeScript('return arguments[0].innerText', entry);
      await driver.wait(async () => (await entryText()).includes('Minecraft 1.21.1'), 5000, 'status line of the entry');
      assert((await entryText()).includes('Solo'), 'the entry shows the instance name');
      assertEqual(await serverKeys(driver), ['personal:solo'], 'only the pinned personal instance is listed');

      const version = await rawCommand(driver, 'get_version');
      const footer = await driver.findElement(By.css('.sidebar-version'));
      await driver.wait(until.elementTextIs(footer, `V${version.ok}`), 5000);
      await waitText(driver, footer, 'V1.1.3', 'footer version');

      const catalog = await rawCommand(driver, 'get_server_catalog', { force: true });
      assert(typeof catalog.err === 'string', `the catalog is unreachable: ${JSON.stringify(catalog)}`);
      const note = await driver.findElement(By.css('.server-note'));
      await driver.wait(until.elementTextIs(note, 'Catalogue indisponible'), 10000);

      const accountButton = await driver.findElement(By.css('.active-account'));
      assertEqual(
        await driver.executeScript('return arguments[0].innerText.trim()', accountButton),
        'S\nSteve\nCompte actif',
        'active account button',
      );
    },
    {
      files: {
        ...settingsFile(),
        ...instanceFile('solo', { name: 'Solo', pinned: true }),
        ...instanceFile('unpinned', { name: 'Autre' }),
        ...accountsFile([storedAccount('acc-1', 'Steve')], 'acc-1'),
      },
    },
  ));

test('a real pointer drag in reorder mode reorders the servers, and the order survives a restart', () =>
  withLauncher(async (driver, { restart }) => {
    const catalog = [catalogProfile('alpha', 'Alpha'), catalogProfile('beta', 'Beta'), catalogProfile('gamma', 'Gamma')];
    await driver.executeScript('localStorage.setItem("pellux.catalog.lastGood", arguments[0])', JSON.stringify(catalog));
    await driver.navigate().refresh();
    await waitForServerKeys(driver, ['hub:alpha', 'hub:beta', 'hub:gamma']);
    await shellReady(driver);

    await (await driver.wait(until.elementLocated(By.css('[aria-label="Réorganiser les serveurs"]')), 5000)).click();
    await driver.wait(until.elementLocated(By.css('[aria-label="Terminer la réorganisation"]')), 5000);
    const alpha = await driver.findElement(By.css('[data-server-order-key="hub:alpha"]'));
    const beta = await driver.findElement(By.css('[data-server-order-key="hub:beta"]'));
    await driver
      .actions({ async: true })
      .move({ origin: alpha })
      .press()
      .move({ origin: alpha, y: 10, duration: 100 })
      .move({ origin: beta, duration: 200 })
      .release()
      .perform();
    await waitForServerKeys(driver, ['hub:beta', 'hub:alpha', 'hub:gamma']);
    const stored = await driver.executeScript('return localStorage.getItem("pellux:server-order")');
    assertEqual(JSON.parse(stored), ['hub:beta', 'hub:alpha', 'hub:gamma'], 'stored order');
    assertEqual(await driver.findElements(By.css('.server-drag-ghost')), [], 'the ghost is gone after the release');

    driver = await restart();
    await waitForServerKeys(driver, ['hub:beta', 'hub:alpha', 'hub:gamma']);
  }));

test('settings: "Enregistrer" writes a new width to settings.json; "Bleu" recolours the shell and the next splash', () =>
  withLauncher(
    async (driver, { dataHome, restart }) => {
      await shellReady(driver);
      await (await navEntry(driver, 'Paramètres')).click();
      const width = await driver.wait(
        until.elementLocated(By.xpath('//label[.//span[normalize-space(.)="Largeur"]]//input')),
        5000,
      );
      await driver.wait(async () => (await width.getAttribute('value')) === '1280', 5000, 'stored width shown');
      await width.clear();
      await width.sendKeys('1600');
      const save = await driver.findElement(By.css('.settings-actions button[type="submit"]'));
      await save.click();
      await driver.wait(until.elementTextContains(save, '✓ Enregistré'), 5000);

      const onDisk = JSON.parse(readFileSync(join(dataHome, SETTINGS_FILE), 'utf8'));
      assertEqual(onDisk.width, 1600, 'width in settings.json');
      assertEqual(onDisk.microsoftClientId, 'e2e-client-id', 'client id kept');
      const fromCore = await rawCommand(driver, 'get_settings');
      assertEqual(fromCore.ok, onDisk, 'get_settings answers the saved settings');
      await driver.wait(until.elementTextIs(save, 'Enregistrer'), 5000);

      await button(driver, 'Bleu').click();
      const wordmark = await driver.findElement(By.css('.brand-wordmark span'));
      await driver.wait(async () => (await wordmark.getCssValue('color')) === BLUE, 5000, 'the shell takes the blue theme');
      assertEqual(
        await driver.executeScript('return document.documentElement.getAttribute("data-pellux-theme-mode")'),
        'color',
        'theme mode',
      );
      const afterSave = JSON.parse(readFileSync(join(dataHome, SETTINGS_FILE), 'utf8'));
      assertEqual(afterSave, onDisk, 'the theme is not written to settings.json');

      driver = await restart();
      assertEqual(
        await driver.executeScript("return document.documentElement.style.getPropertyValue('--preboot-theme')"),
        '#4da3ff',
        'the next start paints its splash in the stored colour',
      );
      const logo = await driver.findElements(By.id('pellux-preboot-logo'));
      if (logo.length > 0) assertEqual(await logo[0].getCssValue('background-color'), BLUE, 'splash logo colour');
      const wordmarkAgain = await driver.wait(until.elementLocated(By.css('.brand-wordmark span')), 5000);
      assertEqual(await wordmarkAgain.getCssValue('color'), BLUE, 'the shell starts blue');
    },
    { files: settingsFile() },
  ));

test('a console window for pid 42 shows emitted lines of pid 42, not of pid 43', () =>
  withLauncher(async (driver) => {
    const base = new URL(await driver.getCurrentUrl());
    await driver.get(`${base.protocol}//${base.host}/index.html?pelluxLogs=42&account=Alex%26Co`);
    const log = await driver.wait(until.elementLocated(By.css('.session-log-body')), 5000);
    await driver.wait(until.elementTextContains(log, 'Pellux Launcher — session 42 — Alex&Co'), 5000);
    const poll = await rawCommand(driver, 'get_session_log_text', { pid: 42 });
    assert(typeof poll.err === 'string', `no session 42 in the core, so polls fail: ${JSON.stringify(poll)}`);

    await emitEvent(driver, 'minecraft:session-log', { pid: 43, account: 'Autre', line: '[main/INFO] ligne de 43\n' });
    await emitEvent(driver, 'minecraft:session-log', { pid: 42, account: 'Alex&Co', line: '[main/ERROR] ligne de 42\n' });
    await driver.wait(until.elementTextContains(log, 'ligne de 42'), 5000);
    const errorLine = await driver.findElement(By.xpath('//div[contains(@class,"session-log-line")][contains(., "ligne de 42")]'));
    assertEqual(await errorLine.getAttribute('class'), 'session-log-line err', 'the error line is classed');
    assert(!(await domText(driver, log)).includes('ligne de 43'), 'the line of pid 43 is not shown');
  }));

// Whether anything moves while a dialog opens and the flyout appears.
async function motionOfDialogAndFlyout(driver) {
  await shellReady(driver);
  const plus = await driver.wait(until.elementLocated(By.css('[aria-label="Ajouter un serveur avec une clé d\'accès"]')), 5000);
  await plus.click();
  await driver.wait(until.elementLocated(By.css('.modal')), 5000);
  const dialog = await driver.executeScript(`
    const names = (el) => getComputedStyle(el).animationName;
    return { modal: names(document.querySelector('.modal')), backdrop: names(document.querySelector('.modal-backdrop')),
             running: document.getAnimations().length };`);
  await driver.actions().sendKeys('\uE00C').perform(); // Escape
  await driver.wait(async () => (await driver.findElements(By.css('.modal'))).length === 0, 5000, 'the dialog closed');

  await emitEvent(driver, 'modrinth:progress', { stage: 'files', current: 1, total: 4, message: 'mod.jar' });
  await driver.wait(until.elementLocated(By.css('.download-flyout')), 5000);
  const flyout = await driver.executeScript(`
    const el = document.querySelector('.download-flyout');
    const bar = el.querySelector('[role="progressbar"] > div');
    return { flyout: getComputedStyle(el).animationName, bar: getComputedStyle(bar).transitionDuration,
             running: document.getAnimations().length };`);
  return { dialog, flyout };
}

test('with reduced motion, opening a dialog and showing the flyout run no animation', () =>
  withLauncher(
    async (driver) => {
      assertEqual(
        await driver.executeScript("return matchMedia('(prefers-reduced-motion: reduce)').matches"),
        true,
        'the page sees the reduced-motion request',
      );
      assertEqual(
        await motionOfDialogAndFlyout(driver),
        {
          dialog: { modal: 'none', backdrop: 'none', running: 0 },
          flyout: { flyout: 'none', bar: '0s', running: 0 },
        },
        'animations',
      );
    },
    { reducedMotion: true },
  ));

test('without reduced motion the dialog and the flyout animate in', () =>
  withLauncher(async (driver) => {
    const motion = await motionOfDialogAndFlyout(driver);
    assertEqual(
      [motion.dialog.modal, motion.dialog.backdrop, motion.flyout.flyout],
      ['pellux-pop-in', 'pellux-fade-in', 'pellux-slide-in'],
      'animation names',
    );
  }));
