// Flows of the home, instances, accounts and Modrinth pages in the real window.
import { By, Key, until } from 'selenium-webdriver';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, withLauncher, withTool, assert, assertEqual, rawCommand, waitGone, waitText, steadyText, shellReady, navEntry, innerText, xpathText } from './harness.mjs';
import { SODIUM, accountsFile, instanceFile, settingsFile, storedAccount } from './fixtures.mjs';

const button = (driver, name) =>
  driver.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)=${xpathText(name)}]`)), 5000);
const within = (element, name) => element.findElement(By.xpath(`.//button[normalize-space(.)=${xpathText(name)}]`));

const FILES = {
  ...settingsFile(),
  ...instanceFile('alpha', { name: 'Alpha', updatedAt: '2026-01-03T10:00:00Z' }),
  ...instanceFile('beta', { name: 'Beta', updatedAt: '2026-01-02T10:00:00Z' }),
  ...instanceFile('hub', { name: 'Hub géré', sourceProfileId: 'survie', updatedAt: '2026-01-01T10:00:00Z' }),
  ...accountsFile([storedAccount('acc-1', 'Steve'), storedAccount('acc-2', 'Alex')], 'acc-1'),
};

const cardOf = (driver, selector, name) =>
  driver.wait(until.elementLocated(By.xpath(`//*[contains(@class,${xpathText(selector)})][.//h2[normalize-space(.)=${xpathText(name)}]]`)), 5000);


test('home: the dropdown lists the two personal instances, the pick survives a reload, the picker shows', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      const trigger = await driver.wait(until.elementLocated(By.css('.home-instance-dropdown-trigger')), 10000);
      await trigger.click();
      const menu = await driver.wait(until.elementLocated(By.css('.home-instance-dropdown-menu')), 5000);
      // The menu fades in, and WebDriver's visible text stays empty until it shows: read the DOM text.
      const names = await driver.wait(async () => {
        const texts = await driver.executeScript(
          'return [...arguments[0].querySelectorAll(\'[role="option"] strong\')].map((s) => s.textContent.trim())',
          menu,
        );
        return texts.length > 0 && texts.every((t) => t !== '') ? texts : null;
      }, 5000, 'dropdown options');
      assertEqual(names.sort(), ['Alpha', 'Beta'], 'personal instances in the dropdown');
      const beta = await menu.findElement(By.xpath('.//li[.//strong[normalize-space(.)="Beta"]]'));
      await driver.actions({ async: true }).move({ origin: beta }).press().release().perform();
      const name = await driver.findElement(By.css('.home-instance-name'));
      await driver.wait(until.elementTextIs(name, 'Beta'), 5000);
      assertEqual(
        await driver.executeScript('return localStorage.getItem("pellux.home.personalInstance")'),
        'beta',
        'stored choice',
      );

      await driver.navigate().refresh();
      await shellReady(driver);
      const again = await driver.wait(until.elementLocated(By.css('.home-instance-name')), 10000);
      await driver.wait(until.elementTextIs(again, 'Beta'), 5000);
      const picker = await driver.wait(until.elementLocated(By.css('.pellux-multi-account')), 5000);
      const labels = await driver.executeScript(
        'return [...arguments[0].querySelectorAll("option")].map((o) => o.textContent)',
        picker,
      );
      assertEqual(labels, ['Steve (actif)', 'Alex'], 'picker accounts');
      assertEqual(await picker.findElement(By.css('select')).getAttribute('value'), 'acc-2', 'preselected account');
    },
    { files: FILES },
  ));

test('instances: a created instance gets a card and a folder; pinning lists it; deleting removes all three', () =>
  withLauncher(
    async (driver, { dataHome }) => {
      const instancesDir = join(dataHome, 'PelluxLauncher', 'instances');
      const before = new Set(readdirSync(instancesDir));
      await shellReady(driver);
      await (await navEntry(driver, 'Instances')).click();
      await (await button(driver, '+ Nouvelle instance')).click();
      const nameField = await driver.wait(until.elementLocated(By.css('.create-form input[placeholder="Cobblemon"]')), 5000);
      await nameField.sendKeys('Nouvelle survie');
      await (await driver.findElement(By.xpath('//form[contains(@class,"create-form")]//button[normalize-space(.)="Créer"]'))).click();

      const card = await cardOf(driver, 'instance-card', 'Nouvelle survie');
      const added = readdirSync(instancesDir).filter((entry) => !before.has(entry));
      assertEqual(added.length, 1, 'one new instance folder');
      const stored = JSON.parse(readFileSync(join(instancesDir, added[0], 'instance.json'), 'utf8'));
      assertEqual([stored.name, stored.minecraftVersion, stored.loader], ['Nouvelle survie', '1.21.1', 'vanilla'], 'stored instance');
      const key = `personal:${stored.id}`;

      await within(card, 'Épingler').click();
      await driver.wait(until.elementLocated(By.css(`.sidebar [data-server-order-key="${key}"]`)), 5000);
      await driver.wait(async () => {
        const unpin = await card.findElements(By.xpath('.//button[normalize-space(.)="Désépingler"]'));
        return unpin.length === 1 && (await unpin[0].getAttribute('class')) === 'pin-active';
      }, 5000, 'the card reads "Désépingler"');

      await within(card, 'Supprimer').click();
      const dialog = await driver.wait(until.elementLocated(By.css('.instance-delete-modal')), 5000);
      // The title reads empty while the dialog pops in: wait for its text.
      await driver.wait(until.elementTextIs(dialog.findElement(By.css('h2')), 'Supprimer « Nouvelle survie » ?'), 5000);
      await dialog.findElement(By.css('button.danger')).click(); // "Oui, supprimer"
      await waitGone(driver, By.css('.instance-delete-modal'), 'the dialog closed');
      await waitGone(driver, By.xpath('//*[contains(@class,"instance-card")][.//h2[normalize-space(.)="Nouvelle survie"]]'), 'card removed');
      await waitGone(driver, By.css(`.sidebar [data-server-order-key="${key}"]`), 'sidebar entry removed');
      assert(!existsSync(join(instancesDir, added[0])), 'the instance folder is gone');
    },
    { files: FILES },
  ));

// A page that cuts a text by UTF-16 units sends half an emoji alone ("\\ud83d"): the core still
// runs the command, the half read as U+FFFD, and the card shows it.
test('instances: a name cut inside an emoji still makes the instance, its half shown as U+FFFD', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await (await navEntry(driver, 'Instances')).click();
      const reply = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const name = ('Survie ' + '\\u{1F600}').slice(0, 8);
         const input = { name, minecraftVersion: '1.21.1', loader: 'vanilla', loaderVersion: null };
         window.webkit.messageHandlers.pellux.postMessage(JSON.stringify({ cmd: 'create_instance', args: { input } }))
           .then((text) => {
             window.dispatchEvent(new Event('pellux:instances-changed'));
             done(JSON.parse(text));
           }, (e) => done({ thrown: String(e) }));`,
      );
      assertEqual(reply.ok?.name ?? reply, 'Survie \uFFFD', 'the instance made');
      await cardOf(driver, 'instance-card', 'Survie \uFFFD');
    },
    { files: FILES },
  ));

test('instances: a double click on "Créer" and Enter twice in the name make one instance each', () =>
  withLauncher(
    async (driver, { dataHome }) => {
      const instancesDir = join(dataHome, 'PelluxLauncher', 'instances');
      const before = new Set(readdirSync(instancesDir));
      const added = () => readdirSync(instancesDir).filter((entry) => !before.has(entry) && !entry.startsWith('.'));
      await shellReady(driver);
      await (await navEntry(driver, 'Instances')).click();
      for (const [name, press] of [
        ['Double clic', async (field, submit) => driver.actions().doubleClick(submit).perform()],
        ['Deux Entrée', async (field) => field.sendKeys(Key.ENTER, Key.ENTER)],
      ]) {
        await (await button(driver, '+ Nouvelle instance')).click();
        const field = await driver.wait(until.elementLocated(By.css('.create-form input[placeholder="Cobblemon"]')), 5000);
        await field.sendKeys(name);
        const submit = await driver.findElement(By.xpath('//form[contains(@class,"create-form")]//button[normalize-space(.)="Créer"]'));
        const count = added().length;
        await press(field, submit);
        await cardOf(driver, 'instance-card', name);
        // A second creation would follow the first on the serial worker: give it time to land.
        await new Promise((resolve) => setTimeout(resolve, 1000));
        assertEqual(added().length, count + 1, `instance folders after "${name}"`);
        const cards = await driver.findElements(By.xpath(`//*[contains(@class,"instance-card")][.//h2[normalize-space(.)=${xpathText(name)}]]`));
        assertEqual(cards.length, 1, `cards named "${name}"`);
      }
    },
    { files: FILES },
  ));

test('accounts: "Utiliser" moves the active account in the sidebar and the index; removing drops the card', () =>
  withLauncher(
    async (driver, { dataHome }) => {
      await shellReady(driver);
      await (await navEntry(driver, 'Comptes')).click();
      const alex = await cardOf(driver, 'account-card', 'Alex');
      await within(alex, 'Utiliser').click();
      const activeName = () => driver.executeScript('return document.querySelector(".active-account strong")?.textContent');
      await driver.wait(async () => (await activeName()) === 'Alex', 5000, 'the sidebar shows Alex as active');
      await driver.wait(async () => (await alex.getAttribute('class')).includes('account-active'), 5000, 'Alex is active');
      const index = JSON.parse(readFileSync(join(dataHome, 'PelluxLauncher', 'accounts.json'), 'utf8'));
      assertEqual(index.activeId, 'acc-2', 'active id in the accounts index');

      const steve = await cardOf(driver, 'account-card', 'Steve');
      await within(steve, 'Supprimer').click();
      const dialog = await driver.wait(until.elementLocated(By.css('.account-delete-modal')), 5000);
      await waitText(driver, await dialog.findElement(By.css('h2')), 'Retirer Steve ?', 'dialog title');
      await dialog.findElement(By.css('button.danger')).click(); // "Oui, retirer"
      await waitGone(driver, By.xpath('//*[contains(@class,"account-card")][.//h2[normalize-space(.)="Steve"]]'), 'card removed');
      const listed = await rawCommand(driver, 'list_accounts');
      assertEqual(listed.ok.map((a) => a.username), ['Alex'], 'accounts left in the core');
    },
    { files: FILES },
  ));

test('Modrinth: the landing view opens the explorer, whose first search failure shows in the error line', () =>
  withLauncher(async (driver) => {
    await shellReady(driver);
    await (await navEntry(driver, 'Modpacks')).click();
    await (await driver.wait(until.elementLocated(By.css('.modrinth-source')), 5000)).click();
    await driver.wait(until.elementLocated(By.css('.modrinth-page')), 5000);
    const error = await driver.wait(until.elementLocated(By.css('.modrinth-error')), 10000);
    const raw = await rawCommand(driver, 'search_modrinth', {
      input: { projectType: 'modpack', sort: 'relevance', offset: 0, limit: 24 },
    });
    assert(typeof raw.err === 'string' && raw.err.length > 0, `the search fails: ${JSON.stringify(raw)}`);
    assertEqual(steadyText(await innerText(driver, error)), steadyText(raw.err), 'error line');
    await waitText(driver, await driver.findElement(By.css('.modrinth-count')), '0 résultat', 'count after the failure');
  }));

// The fixture's only mod has no version at all: adding it fails after the first payload.
test('Modrinth: a mod that fits no version ends the flyout with the core text, also shown in the open chooser', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'pellux-modrinth-'));
  try {
    const scenario = join(folder, 'scenario.json');
    writeFileSync(
      scenario,
      JSON.stringify({
        routes: [
          { path: '/v2/search', json: { hits: [SODIUM], offset: 0, limit: 24, total_hits: 1 } },
          { path: '/v2/project/sodium/version', json: [] },
        ],
      }),
    );
    await withTool('pellux-fixture-server', ['--log', join(folder, 'requests.log'), scenario], 1, ([port]) =>
      withLauncher(
        async (driver) => {
          await shellReady(driver);
          await (await navEntry(driver, 'Modpacks')).click();
          await (await driver.wait(until.elementLocated(By.css('.modrinth-source')), 5000)).click();
          await (await driver.wait(until.elementLocated(By.xpath('//button[contains(., "Mods")]')), 5000)).click();
          await driver.wait(until.elementLocated(By.xpath('//h3[contains(., "Sodium")]')), 8000);
          await (await driver.findElement(By.css('.modrinth-open'))).click();
          await (await driver.wait(until.elementLocated(By.css('.modrinth-instance-option')), 5000)).click();

          const expected = 'Aucune version compatible avec Minecraft 1.21.1 / vanilla';
          const inChooser = await driver.wait(until.elementLocated(By.css('.modrinth-instance-modal [role="alert"]')), 8000);
          await waitText(driver, inChooser, expected, 'the chooser shows the failure');
          const flyout = await driver.wait(until.elementLocated(By.css('.download-flyout.failed')), 5000);
          await waitText(driver, await flyout.findElement(By.css('[role="alert"]')), expected, 'the flyout shows the failure');
          const rest = await driver.executeScript(
            'const f = arguments[0]; return [!!f.querySelector("[role=progressbar]"), [...f.querySelectorAll("button")].map((b) => b.getAttribute("aria-label"))]',
            flyout,
          );
          assertEqual(rest, [false, ['Fermer']], 'no bar, only the close button');
          await (await driver.findElement(By.css('.modrinth-instance-modal .modal-close'))).click();
          await (await flyout.findElement(By.css('.download-flyout-close'))).click();
          await waitGone(driver, By.css('.download-flyout'), 'the flyout closed');
        },
        { files: { ...settingsFile(), ...instanceFile('perso', { name: 'Perso', pinned: true }) }, env: { PELLUX_MODRINTH_URL: `http://127.0.0.1:${port}` } },
      ),
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
