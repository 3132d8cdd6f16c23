// Layout flows in the real window: long names stay inside their boxes, no page scrolls sideways,
// the menu keeps its last entry whole, form controls line up, and the page's marks are drawn.
import { createServer } from 'node:http';
import { By, Key, until } from 'selenium-webdriver';
import { test, withLauncher, assert, assertEqual, shellReady, navEntry, setViewport, sidewaysScroll } from './harness.mjs';
import { accountsFile, instanceFile, settingsFile, storedAccount } from './fixtures.mjs';
import { UUID, accountFiles } from './skins.mjs';

const LONG = 'L'.repeat(10000);
// A folder name as long as the file system allows.
const LONG_PACK = 'P'.repeat(240);
const GAME = 'PelluxLauncher/instances/longname/minecraft';
const SIZES = [
  [980, 640],
  [1280, 780],
];

const FILES = {
  ...settingsFile(),
  ...accountsFile([storedAccount('acc-1', 'Steve')], 'acc-1'),
  ...instanceFile('longname', { name: LONG, pinned: true }),
  ...instanceFile('beta', { name: 'Beta', pinned: true }),
  ...instanceFile('gamma', { name: 'Gamma', pinned: true }),
  ...instanceFile('delta', { name: 'Delta', pinned: true }),
  [`${GAME}/options.txt`]: `resourcePacks:["vanilla","file/${LONG_PACK}"]\n`,
  [`${GAME}/resourcepacks/${LONG_PACK}/pack.mcmeta`]: '{"pack":{"pack_format":34,"description":"Long"}}',
  [`${GAME}/resourcepacks/Beta Pack/pack.mcmeta`]: '{"pack":{"pack_format":34,"description":"Beta"}}',
};

async function noSidewaysScroll(driver, where) {
  assertEqual(await sidewaysScroll(driver), [], `${where}: elements scrolled sideways`);
}

/** The element's box, and whether it lies inside the window. */
const box = (driver, element) =>
  driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return { left: Math.round(r.left), right: Math.round(r.right), top: Math.round(r.top), bottom: Math.round(r.bottom),
              inWindow: r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight };`,
    element,
  );

/** A Modrinth search that answers one mod, whatever is asked. */
async function withModrinthFake(body) {
  const hit = {
    project_id: 'AANobbMI',
    slug: 'sodium',
    project_type: 'mod',
    title: 'Sodium',
    description: 'Rendu plus rapide',
    author: 'jellysquid',
    categories: ['fabric'],
    versions: ['1.21.1'],
    downloads: 10,
    follows: 1,
    icon_url: null,
    date_modified: '2026-01-01T00:00:00Z',
    latest_version: 'v1',
  };
  const server = createServer((req, res) => {
    req.resume();
    const reply = new URL(req.url, 'http://x').pathname === '/v2/search' ? { hits: [hit], offset: 0, limit: 24, total_hits: 1 } : {};
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(reply));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    return await body(`http://127.0.0.1:${server.address().port}`);
  } finally {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  }
}

test('layout: a 10,000-character instance name and a long pack name stay in their boxes at 980×640 and 1280×780', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      for (const [width, height] of SIZES) {
        const at = `${width}×${height}`;
        await setViewport(driver, width, height);

        await (await navEntry(driver, 'Accueil')).click();
        const trigger = await driver.wait(until.elementLocated(By.css('.home-instance-dropdown-trigger')), 5000);
        await noSidewaysScroll(driver, `home ${at}`);
        // The list opened and walked from the keyboard.
        await driver.executeScript('arguments[0].focus()', trigger);
        await driver.actions().sendKeys(Key.ENTER).perform();
        await driver.wait(until.elementLocated(By.css('.home-instance-dropdown-menu')), 5000);
        await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
        await driver.actions().sendKeys(Key.ARROW_UP).perform();
        await noSidewaysScroll(driver, `home list ${at}`);
        const option = await driver.findElement(By.css('.home-instance-dropdown-menu [role="option"] strong[title^="LLL"]'));
        assertEqual((await option.getAttribute('title')).length, LONG.length, 'the option names the whole instance in its title');
        assert((await box(driver, await driver.findElement(By.css('.home-instance-dropdown-menu')))).inWindow, `home list ${at} in the window`);
        await driver.actions().sendKeys(Key.ESCAPE).perform();

        await (await navEntry(driver, 'Instances')).click();
        const name = await driver.wait(until.elementLocated(By.css('.instance-card h2[title^="LLL"]')), 5000);
        await noSidewaysScroll(driver, `instances ${at}`);
        assertEqual((await name.getAttribute('title')).length, LONG.length, 'the card names the whole instance in its title');
        const card = await name.findElement(By.xpath('./ancestor::article'));
        assert((await box(driver, card)).right <= width, `instance card ${at}: ${JSON.stringify(await box(driver, card))}`);

        await (await driver.findElement(By.css('.sidebar [data-server-order-key="personal:longname"]'))).click();
        const summary = await driver.wait(until.elementLocated(By.css('.resourcepack-summary')), 5000);
        if ((await summary.getAttribute('aria-expanded')) !== 'true') await summary.click();
        await driver.wait(async () => (await driver.findElements(By.css('.resourcepack-row'))).length === 2, 5000, 'two pack rows');
        await noSidewaysScroll(driver, `personal page ${at}`);
        for (const toggle of await driver.findElements(By.css('.rp-toggle'))) {
          const place = await box(driver, toggle);
          assert(place.right <= width, `pack button ${at} inside the window: ${JSON.stringify(place)}`);
        }
      }
    },
    { files: FILES },
  ));

test('layout: the Modrinth instance chooser keeps a 10,000-character name inside its dialog at 980×640', () =>
  withModrinthFake((modrinth) =>
    withLauncher(
      async (driver) => {
        await shellReady(driver);
        await setViewport(driver, 980, 640);
        await (await navEntry(driver, 'Modpacks')).click();
        await (await driver.wait(until.elementLocated(By.css('.modrinth-source')), 5000)).click();
        await (await driver.wait(until.elementLocated(By.xpath('//div[contains(@class,"modrinth-types")]//button[contains(.,"Mods")]')), 5000)).click();
        const add = await driver.wait(until.elementLocated(By.css('.modrinth-card button.modrinth-open')), 8000);
        // The grid fades in after its search.
        await driver.wait(until.elementIsVisible(add), 5000);
        await driver.wait(until.elementIsEnabled(add), 5000);
        await add.click();
        const modal = await driver.wait(until.elementLocated(By.css('.modrinth-instance-modal')), 5000);
        const option = await driver.wait(until.elementLocated(By.css('.modrinth-instance-option')), 5000);
        await driver.sleep(300);
        const dialog = await box(driver, modal);
        const row = await box(driver, option);
        assert(row.left >= dialog.left && row.right <= dialog.right, `the row stays in its dialog: ${JSON.stringify({ dialog, row })}`);
        await noSidewaysScroll(driver, 'Modrinth chooser');
      },
      { files: FILES, env: { PELLUX_MODRINTH_URL: modrinth } },
    ),
  ));

test('layout: at the minimum and the default size the menu shows "Paramètres" whole above its footer; Home does not scroll sideways', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      for (const [width, height] of [[980, 640], [1280, 780]]) {
        await setViewport(driver, width, height);
        await (await navEntry(driver, 'Accueil')).click();
        await driver.wait(until.elementLocated(By.css('.home-launch-panel')), 5000);
        await noSidewaysScroll(driver, `home ${width}×${height}`);
        // With an account and four servers: the servers give up their room, the menu is not scrolled.
        const entry = await box(driver, await navEntry(driver, 'Paramètres'));
        const footer = await box(driver, await driver.findElement(By.css('.sidebar-footer')));
        const nav = await box(driver, await driver.findElement(By.css('.sidebar-nav')));
        const scrolled = await driver.executeScript("return document.querySelector('.sidebar-nav').scrollTop");
        assert(
          scrolled === 0 && entry.top >= nav.top && entry.bottom <= footer.top,
          `"Paramètres" at ${width}×${height}: ${JSON.stringify({ entry, nav, footer, scrolled })}`,
        );
      }
    },
    { files: FILES },
  ));

// WCAG's contrast ratio of two CSS rgb() colours.
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('layout: explorer filters line up, a disabled select looks disabled, danger buttons read at 4.5:1', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await (await navEntry(driver, 'Instances')).click();
      const remove = await driver.wait(until.elementLocated(By.css('.instance-card button.danger')), 5000);
      const colours = await driver.executeScript(
        'const s = getComputedStyle(arguments[0]); return [s.color, s.backgroundColor];',
        remove,
      );
      const ratio = contrast(...colours);
      assert(ratio >= 4.5, `"Supprimer" ${colours.join(' on ')}: ${ratio.toFixed(2)}:1`);

      await (await navEntry(driver, 'Modpacks')).click();
      await (await driver.wait(until.elementLocated(By.css('.modrinth-source')), 5000)).click();
      const filters = await driver.wait(until.elementLocated(By.css('.modrinth-filters')), 5000);
      // Shaders take no loader: the loader select is disabled.
      await (await driver.findElement(By.xpath('//div[contains(@class,"modrinth-types")]//button[contains(.,"Shaders")]'))).click();
      const row = await driver.executeScript(
        `const fields = [...arguments[0].querySelectorAll('.field')];
         return fields.map((f) => {
           const control = f.querySelector('input, select');
           const c = control.getBoundingClientRect();
           return {
             label: Math.round(f.querySelector('.field-label').getBoundingClientRect().top),
             top: Math.round(c.top),
             height: Math.round(c.height),
             disabled: control.disabled,
             opacity: getComputedStyle(control).opacity,
           };
         });`,
        filters,
      );
      assertEqual(new Set(row.map((f) => `${f.label} ${f.top} ${f.height}`)).size, 1, `filter fields on one line: ${JSON.stringify(row)}`);
      const disabled = row.filter((f) => f.disabled);
      assert(disabled.length === 1 && Number(disabled[0].opacity) < 1, `the disabled select is dimmed: ${JSON.stringify(row)}`);
      assert(row.filter((f) => !f.disabled).every((f) => f.opacity === '1'), `enabled fields are not dimmed: ${JSON.stringify(row)}`);
      const mark = await driver.executeScript(
        'const r = document.querySelector(".modrinth-search svg").getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)];',
      );
      assertEqual(mark, [20, 20], 'search mark size');
    },
    { files: FILES },
  ));

test('fonts: "＋" and "📁" are drawn by the embedded faces, loaded once the page shows them', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await driver.executeScript(
        'localStorage.setItem(arguments[0], arguments[1])',
        `pellux-skin-folders:${UUID}`,
        JSON.stringify([{ id: 'f1', name: 'Soir', createdAt: 1 }]),
      );
      await (await navEntry(driver, 'Skins')).click();
      await driver.wait(until.elementLocated(By.xpath('//button[contains(.,"Créer")]')), 5000);
      const faces = await driver.wait(async () => {
        const list = await driver.executeScript(
          `return [...document.fonts].filter((f) => f.family.replace(/["']/g, '') === 'Pellux Marks')
             .map((f) => [f.unicodeRange.toUpperCase(), f.status]);`,
        );
        return list.length > 0 && list.every(([, status]) => status === 'loaded') ? list : null;
      }, 5000, 'both mark faces loaded').catch(async () =>
        assert(false, `mark faces: ${JSON.stringify(await driver.executeScript('return [...document.fonts].map((f) => [f.family, f.unicodeRange, f.status])'))}`),
      );
      assertEqual(faces.map(([range]) => range).sort(), ['U+1F4C1', 'U+FF0B'], 'faces and their ranges');
    },
    { files: accountFiles },
  ));

test('layout: "＋ Créer" stays on one line beside the folder field at 980×640, 1280×780 and 1920×1080', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await (await navEntry(driver, 'Skins')).click();
      const form = await driver.wait(until.elementLocated(By.css('.skin-folder-create')), 5000);
      for (const [width, height] of [...SIZES, [1920, 1080]]) {
        await setViewport(driver, width, height);
        const shape = await driver.executeScript(
          `const button = arguments[0].querySelector('button');
           const text = document.createRange();
           text.selectNodeContents(button);
           return {
             label: button.textContent.trim(),
             lines: new Set([...text.getClientRects()].map((r) => Math.round(r.top))).size,
             sameHeight: button.getBoundingClientRect().height === arguments[0].querySelector('input').getBoundingClientRect().height,
           };`,
          form,
        );
        assertEqual(shape, { label: '＋ Créer', lines: 1, sameHeight: true }, `the folder button at ${width}×${height}`);
      }
    },
    { files: accountFiles },
  ));
