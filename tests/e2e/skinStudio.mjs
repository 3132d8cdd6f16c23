// Flows of Skin Studio in the real window: the host page frames our own editor, whose Save tab
// adds the drawing to the library or exports it through the core's save dialog.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { test, withLauncher, assert, assertEqual, rawCommand } from './harness.mjs';
import { UUID, accountFiles, openPage } from './skins.mjs';

const LIBRARY = `pellux-skin-library:${UUID}`;
const RED = [255, 0, 0, 255];

const button = (text) => By.xpath(`//button[normalize-space(.)=${JSON.stringify(text)}]`);

/** Opens Skin Studio and switches into its frame once the editor stands. */
async function enterEditor(driver) {
  await openPage(driver, 'Skin Studio');
  const frame = await driver.wait(until.elementLocated(By.css('iframe.ncs-local-frame')), 5000);
  await driver.wait(async () => driver.executeScript("return !document.querySelector('.ncs-local-loading')"), 10000, 'loading overlay gone');
  await driver.switchTo().frame(frame);
  await driver.wait(until.elementLocated(button('Add to Pellux Library')), 10000);
  await driver.findElement(button('Export Image (.png)'));
}

/** In the frame: pencil, #FF0000 set by script (WebKitGTK's picker is native), a click on texel (x, y). */
async function paintTexel(driver, x, y) {
  await (await driver.findElement(button('Pencil'))).click();
  await driver.executeScript(`
    const input = document.querySelector('input[type=color]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '#ff0000');
    input.dispatchEvent(new Event('input', { bubbles: true }));
  `);
  const canvas = await driver.findElement(By.css('canvas.texture-view'));
  const { width, height } = await canvas.getRect();
  // Pointer offsets count from the element's centre.
  const at = (texel, size) => Math.round(((texel + 0.5) / 64) * size - size / 2);
  await driver.actions().move({ origin: canvas, x: at(x, width), y: at(y, height) }).click().perform();
}

/** The editor's kept texel (x, y) as RGBA, from its own storage. */
const keptTexel = (driver, x, y) =>
  driver.executeScript(
    `const raw = atob(JSON.parse(localStorage.getItem('skin-studio-editor')).pixels);
     const at = (arguments[1] * 64 + arguments[0]) * 4;
     return [0, 1, 2, 3].map((i) => raw.charCodeAt(at + i));`,
    x,
    y,
  );

/** Decodes a PNG address in the page: its size and two texels. */
const decodeInPage = (driver, url) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const image = new Image();
     image.onload = () => {
       const canvas = document.createElement('canvas');
       canvas.width = image.naturalWidth;
       canvas.height = image.naturalHeight;
       const context = canvas.getContext('2d');
       context.drawImage(image, 0, 0);
       const texel = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
       done({ width: image.naturalWidth, height: image.naturalHeight, red: texel(9, 9), other: texel(14, 9) });
     };
     image.onerror = () => done(null);
     image.src = arguments[0];`,
    url,
  );

const toastText = (driver) => driver.executeScript("return document.querySelector('.ncs-safe-toast')?.textContent ?? ''");

test('skin studio: draw, add to the library, and the drawing is still there after another page', () =>
  withLauncher(
    async (driver) => {
      await enterEditor(driver);
      const before = await keptTexel(driver, 14, 9);
      await paintTexel(driver, 9, 9);
      await driver.wait(async () => JSON.stringify(await keptTexel(driver, 9, 9)) === JSON.stringify(RED), 5000, 'texel (9, 9) painted');
      await (await driver.findElement(button('Add to Pellux Library'))).click();
      await driver.switchTo().defaultContent();
      await driver.wait(async () => (await toastText(driver)) === '✓ Ajouté à la bibliothèque', 5000, 'addition toast');
      const library = JSON.parse(await driver.executeScript('return localStorage.getItem(arguments[0])', LIBRARY));
      const entry = library.at(-1);
      assertEqual(
        [entry.variant, entry.resolution, entry.active, entry.local, 'folderId' in entry],
        ['CLASSIC', 64, false, true, false],
        'stored entry',
      );
      assert(/^ncrs_skin_\d{8}_\d{4}$/.test(entry.name), `entry name ${entry.name}`);
      const image = await decodeInPage(driver, entry.url);
      assertEqual(image, { width: 64, height: 64, red: RED, other: before }, 'stored image');

      await openPage(driver, 'Paramètres');
      await driver.wait(async () => driver.executeScript("return !document.querySelector('iframe.ncs-local-frame')"), 5000, 'frame gone');
      await enterEditor(driver);
      // The zoomed view shows texel (9, 9) red again (8 screen pixels per texel).
      await driver.wait(
        async () =>
          JSON.stringify(
            await driver.executeScript(
              "return Array.from(document.querySelector('canvas.texture-view').getContext('2d').getImageData(76, 76, 1, 1).data)",
            ),
          ) === JSON.stringify(RED),
        5000,
        'the drawing shown again',
      );
    },
    // The 3D preview then stands still and draws only on change: software GL stays cheap.
    { files: accountFiles, reducedMotion: true },
  ));

test('skin studio: export writes the PNG the dialog names; a cancelled dialog shows nothing and writes nothing', () =>
  withLauncher(
    async (driver, { home }) => {
      await driver.executeScript(`window.__studio = []; window.addEventListener('message', (e) => window.__studio.push(e.data));`);
      const chosen = await rawCommand(driver, '__test_file_dialog', { path: join(home, 'dessin.png') });
      assert('ok' in chosen, `__test_file_dialog: ${JSON.stringify(chosen)}`);
      await enterEditor(driver);
      await paintTexel(driver, 9, 9);
      await driver.wait(async () => JSON.stringify(await keptTexel(driver, 9, 9)) === JSON.stringify(RED), 5000, 'texel (9, 9) painted');
      await (await driver.findElement(button('Export Image (.png)'))).click();
      await driver.switchTo().defaultContent();
      await driver.wait(async () => (await toastText(driver)) === '✓ PNG exporté', 5000, 'export toast');
      const written = readFileSync(join(home, 'dessin.png'));
      const [sent] = await driver.executeScript('return window.__studio');
      assertEqual(Object.keys(sent).sort(), ['dataUrl', 'filename', 'source', 'type'], 'export message keys');
      assert(written.equals(Buffer.from(sent.dataUrl.split(',')[1], 'base64')), 'the file holds the PNG sent');
      const image = await decodeInPage(driver, sent.dataUrl);
      assertEqual([image.width, image.height, image.red], [64, 64, RED], 'exported image');

      // The first toast goes; then a cancelled dialog brings none and writes nothing.
      await driver.wait(async () => (await toastText(driver)) === '', 5000, 'toast cleared');
      const filesBefore = readdirSync(home).sort();
      await rawCommand(driver, '__test_file_dialog', { path: null });
      await driver.switchTo().frame(await driver.findElement(By.css('iframe.ncs-local-frame')));
      await (await driver.findElement(button('Export Image (.png)'))).click();
      await driver.switchTo().defaultContent();
      await driver.wait(async () => (await driver.executeScript('return window.__studio.length')) === 2, 5000, 'second message');
      await driver.sleep(500);
      assertEqual(await toastText(driver), '', 'no toast after a cancelled dialog');
      assertEqual(readdirSync(home).sort(), filesBefore, 'files in the home folder');
    },
    // The 3D preview then stands still and draws only on change: software GL stays cheap.
    { files: accountFiles, reducedMotion: true },
  ));

test('skin studio: a double click on "Add to Pellux Library" adds one entry; a later press another', () =>
  withLauncher(
    async (driver) => {
      await enterEditor(driver);
      const stored = async () => {
        await driver.switchTo().defaultContent();
        const list = JSON.parse((await driver.executeScript('return localStorage.getItem(arguments[0])', LIBRARY)) ?? '[]');
        await driver.switchTo().frame(await driver.findElement(By.css('iframe.ncs-local-frame')));
        return list.length;
      };
      const add = await driver.findElement(button('Add to Pellux Library'));
      await driver.actions().doubleClick(add).perform();
      await driver.wait(async () => (await stored()) > 0, 5000, 'an entry stored');
      // A window of observation for a second entry, not a wait for something to happen.
      await driver.sleep(800);
      assertEqual(await stored(), 1, 'entries after the double click');
      await driver.sleep(600);
      await add.click();
      await driver.wait(async () => (await stored()) === 2, 5000, 'a later press stores another entry');
    },
    { files: accountFiles, reducedMotion: true },
  ));
