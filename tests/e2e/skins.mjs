// Flows of the skins page, its library grid and the cloud skins page in the real window, against a
// stateful fake of the cloud skins service on 127.0.0.1. WebGL runs on Mesa's software renderer.
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { By, Key, until } from 'selenium-webdriver';
import {
  test,
  withLauncher,
  assert,
  assertEqual,
  rawCommand,
  waitText,
  domText,
  steadyText,
  shellReady,
  setViewport,
  sidewaysScroll,
} from './harness.mjs';
import { accountsFile, settingsFile } from './fixtures.mjs';

export const UUID = '00000000000000000000000000000007';
const LIBRARY = `pellux-skin-library:${UUID}`;

export const accountFiles = {
  ...settingsFile(),
  ...accountsFile(
    [
      {
        id: 'acc-7',
        username: 'Pixel',
        uuid: UUID,
        xuid: null,
        skinUrl: null,
        addedAt: '2026-01-01T10:00:00Z',
        lastRefreshAt: '2026-01-01T10:00:00Z',
        minecraftExpiresAt: 0,
      },
    ],
    'acc-7',
  ),
};

// ---------- 64×64 PNG skins ----------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** A 64×64 RGBA skin filled with one colour per seed. */
export function skinPng(seed) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(64, 0);
  header.writeUInt32BE(64, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(64 * (1 + 64 * 4));
  for (let y = 0; y < 64; y += 1) {
    const at = y * (1 + 64 * 4);
    for (let x = 0; x < 64; x += 1) {
      rows.set([(seed * 53) % 256, (seed * 97 + x) % 256, (y * 4) % 256, 255], at + 1 + x * 4);
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** An opaque RGB picture of one colour, `width` × `height`: its rows deflate to almost nothing. */
export function flatPng(width, height, [r, g, b] = [70, 120, 190]) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + x * 3);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(Array.from({ length: height }, () => row)))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** The skin of `seed` still ending with its end chunk, but with its image data cut halfway. */
export function halfDataPng(seed) {
  const whole = skinPng(seed);
  const idat = 33;
  const length = whole.readUInt32BE(idat);
  const data = whole.subarray(idat + 8, idat + 8 + Math.floor(length / 2));
  return Buffer.concat([whole.subarray(0, idat), chunk('IDAT', data), whole.subarray(idat + 12 + length)]);
}

const skinDataUrl = (seed) => `data:image/png;base64,${skinPng(seed).toString('base64')}`;

const libraryEntry = (id, name, seed, fields = {}) => ({
  id,
  url: skinDataUrl(seed),
  variant: 'CLASSIC',
  active: false,
  name,
  local: true,
  resolution: 64,
  ...fields,
});

// ---------- The cloud skins fake ----------

async function withSkinsFake(body) {
  const state = {
    token: 'tok-e2e',
    signedIn: false,
    listRequests: 0,
    skins: ['Ciel', 'Nuit'].map((name, i) => ({
      filename: `${name.toLowerCase()}.png`,
      name,
      model: 'steve',
      createdAt: 1700000000 + i,
      folderId: null,
    })),
    folders: [],
    // Files served cut: `half` stops halfway through the file, `halfData` halfway through its image data.
    cut: new Map(),
    // Files answered this many ms late (a slow service), the requests per file and those unanswered.
    filesDelay: 0,
    fileRequests: new Map(),
    filesInFlight: 0,
    // The names of the skins uploaded, in order.
    uploads: [],
    // The folders whose cover was sent, in order.
    covers: [],
  };
  let base = '';
  const send = (res, status, value, type = 'application/json') => {
    const data = Buffer.isBuffer(value) ? value : Buffer.from(JSON.stringify(value));
    res.writeHead(status, { 'Content-Type': type, 'Access-Control-Allow-Origin': '*' });
    res.end(data);
  };
  const authed = (req) => req.headers.authorization === `Bearer ${state.token}` && state.signedIn;
  const server = createServer((req, res) => {
    let body = '';
    req.setEncoding('latin1');
    req.on('data', (part) => {
      body += part;
    });
    req.on('end', () => {
      const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const withUrl = (s) => ({ ...s, url: `${base}/files/${s.filename}` });
      if (path.startsWith('/files/')) {
        const at = state.skins.findIndex((s) => `/files/${s.filename}` === path);
        if (at < 0) return send(res, 404, { error: 'absent' });
        const { filename } = state.skins[at];
        state.fileRequests.set(filename, (state.fileRequests.get(filename) ?? 0) + 1);
        const png = skinPng(at + 20);
        const cut = state.cut.get(filename);
        const data = cut === 'half' ? png.subarray(0, Math.floor(png.length / 2)) : cut === 'halfData' ? halfDataPng(at + 20) : png;
        state.filesInFlight += 1;
        setTimeout(() => {
          state.filesInFlight -= 1;
          send(res, 200, data, 'image/png');
        }, state.filesDelay);
        return undefined;
      }
      if (req.method === 'POST' && path === '/api/v1/auth/login') {
        state.signedIn = true;
        return send(res, 200, { token: state.token, user: { id: 'u1', username: 'Pixel', email: 'p@example.org' } });
      }
      if (!authed(req)) return send(res, 401, { error: 'Non connecté' });
      if (path === '/api/v1/auth/me') return send(res, 200, { user: { id: 'u1', username: 'Pixel', email: 'p@example.org' } });
      if (path === '/api/v1/auth/logout') {
        state.signedIn = false;
        return send(res, 200, {});
      }
      if (path === '/api/v1/skins' && req.method === 'POST') {
        const name = /name="name"\r\n\r\n([^\r]*)\r\n/.exec(body)?.[1] ?? '';
        state.uploads.push(name);
        const skin = { filename: `up-${state.uploads.length}.png`, name, model: 'steve', createdAt: 1700000200, folderId: null };
        state.skins.unshift(skin);
        return send(res, 200, { skin: withUrl(skin) });
      }
      if (path === '/api/v1/skins' && req.method === 'GET') {
        state.listRequests += 1;
        return send(res, 200, { skins: state.skins.map(withUrl) });
      }
      if (path === '/api/v1/folders' && req.method === 'POST') {
        const folder = { id: `f-${state.folders.length + 1}`, name: JSON.parse(body).name, coverUrl: null, createdAt: 1700000100 };
        state.folders.push(folder);
        return send(res, 200, { folder });
      }
      if (path === '/api/v1/folders') return send(res, 200, { folders: state.folders });
      const cover = /^\/api\/v1\/folders\/([^/]+)\/cover$/.exec(path);
      if (req.method === 'POST' && cover) {
        const folder = state.folders.find((f) => f.id === cover[1]);
        if (!folder) return send(res, 404, { error: 'absent' });
        state.covers.push(folder.id);
        folder.coverUrl = `${base}/files/ciel.png`;
        return send(res, 200, { folder });
      }
      if (req.method === 'DELETE' && path.startsWith('/api/v1/skins/')) {
        state.skins = state.skins.filter((s) => `/api/v1/skins/${s.filename}` !== path);
        return send(res, 200, {});
      }
      return send(res, 404, { error: `pas de route ${req.method} ${path}` });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  try {
    return await body({ base, state });
  } finally {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  }
}

// ---------- Helpers ----------


export async function openPage(driver, label) {
  await shellReady(driver);
  const entry = await driver.wait(
    until.elementLocated(By.xpath(`//button[contains(@class,"nav-item")][.//span[normalize-space(.)=${JSON.stringify(label)}]]`)),
    5000,
  );
  await entry.click();
}

const seedLibrary = (driver, entries) =>
  driver.executeScript('localStorage.setItem(arguments[0], arguments[1])', LIBRARY, JSON.stringify(entries));

const storedLibrary = async (driver) =>
  JSON.parse((await driver.executeScript('return localStorage.getItem(arguments[0])', LIBRARY)) ?? 'null');

// A button by its shown text; a steady-width label holds its other texts out of sight.
const buttonNamed = (text) =>
  By.xpath(`.//button[normalize-space(.)=${JSON.stringify(text)} or .//span[contains(@class,"stable-label-text") and normalize-space(.)=${JSON.stringify(text)}]]`);

const byText = (selector, text) => By.xpath(`//*[contains(concat(' ', normalize-space(@class), ' '), ' ${selector} ')][normalize-space(.)=${JSON.stringify(text)}]`);

const libraryCard = (driver, name) =>
  driver.wait(until.elementLocated(By.xpath(`//div[contains(@class,"skin-library-card")][.//strong[normalize-space(.)=${JSON.stringify(name)}]]`)), 5000);

const cardNames = (driver, selector) =>
  driver.executeScript(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`);

async function menuItem(driver, cardName, item) {
  const card = await libraryCard(driver, cardName);
  await (await card.findElement(By.css('.skin-library-more'))).click();
  const menu = await driver.wait(until.elementLocated(By.css('.skin-preset-menu')), 5000);
  return menu.findElement(By.xpath(`.//button[normalize-space(.)=${JSON.stringify(item)}]`));
}

/** Opens Pellux Cloud and signs in through its form. */
async function signInToCloud(driver) {
  await openPage(driver, 'Pellux Cloud');
  const heading = await driver.wait(until.elementLocated(By.css('.cloud-login-card h1')), 10000);
  await waitText(driver, heading, 'Connecte ta bibliothèque', 'signed-out title');
  const fields = await driver.findElements(By.css('.cloud-login-form input'));
  await fields[0].sendKeys('pixel');
  await fields[1].sendKeys('motdepasse-e2e');
  await (await driver.findElement(By.css('.cloud-login-submit'))).click();
}

/**
 * The folder chips' names under `selector` that are cut and why: each name's title, whether its box
 * cuts it with "…", and whether its chip stays inside the window.
 */
const folderNames = (driver, selector) =>
  driver.executeScript(
    `return [...document.querySelectorAll(arguments[0])].map((name) => {
       const chip = name.closest('.skin-folder-chip, .cloud-folder-card').getBoundingClientRect();
       return {
         title: name.title.length,
         cut: name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === 'ellipsis',
         inWindow: chip.left >= 0 && chip.right <= innerWidth,
       };
     });`,
    selector,
  );

// Watches the page's WebGL contexts: `made` counts every one created, `live` those neither lost nor
// collected; `lost` counts only the losses the page did not ask for itself (a released viewer loses
// its context on purpose).
const WATCH_CONTEXTS = `
  if (!window.__gl) {
    const w = (window.__gl = { contexts: [], released: new WeakSet(), lost: 0 });
    for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
      const getExtension = proto.getExtension;
      proto.getExtension = function (name) {
        const ext = getExtension.call(this, name);
        if (ext && name === 'WEBGL_lose_context' && !ext.__watched) {
          const canvas = this.canvas;
          const lose = ext.loseContext;
          ext.loseContext = function () {
            w.released.add(canvas);
            return lose.call(this);
          };
          ext.__watched = true;
        }
        return ext;
      };
    }
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      const context = getContext.call(this, type, ...rest);
      if (context && /webgl/.test(type) && !w.contexts.some((r) => r.deref() === context)) w.contexts.push(new WeakRef(context));
      return context;
    };
    window.addEventListener('webglcontextlost', (e) => {
      if (!w.released.has(e.target)) w.lost += 1;
    }, true);
  }
`;

const contextState = (driver) =>
  driver.executeScript(`
    const w = window.__gl;
    const live = w.contexts.filter((r) => { const c = r.deref(); return c && !c.isContextLost(); }).length;
    return { live, lost: w.lost, made: w.contexts.length };
  `);

// ---------- Flows ----------

test('skins: a failing profile list keeps the library; a filed duplicate and a deletion survive a reload', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await seedLibrary(driver, [libraryEntry('local-1', 'Ciel', 1), libraryEntry('local-2', 'Nuit', 2)]);
      const raw = await rawCommand(driver, 'list_minecraft_skins');
      assert(typeof raw.err === 'string', `the profile list fails here: ${JSON.stringify(raw)}`);
      await openPage(driver, 'Skins');
      const notice = await driver.wait(until.elementLocated(By.css('.launch-error')), 10000);
      const expected = steadyText(`Minecraft indisponible : ${raw.err}. Ta bibliothèque locale reste disponible.`);
      await driver.wait(async () => steadyText(await domText(driver, notice)) === expected, 5000, 'the notice names the failure');
      assertEqual(await cardNames(driver, '.skin-library-name'), ['Ciel', 'Nuit'], 'seeded entries shown');

      const folderField = await driver.findElement(By.css('.skin-folder-create input'));
      await folderField.sendKeys('Soir', Key.ENTER);
      await driver.wait(until.elementLocated(By.css('.skin-folder-chip.active')), 5000);
      await (await driver.findElement(byText('skin-folder-filter', 'Tous · 2'))).click();

      await (await menuItem(driver, 'Ciel', 'Dupliquer')).click();
      const copy = await libraryCard(driver, 'Ciel - copie');
      await (await copy.findElement(By.xpath('.//select/option[normalize-space(.)="Soir"]'))).click();
      await (await menuItem(driver, 'Nuit', 'Supprimer')).click();
      await (await driver.wait(until.elementLocated(By.xpath('//button[normalize-space(.)="Oui, supprimer"]')), 5000)).click();
      await driver.wait(async () => (await cardNames(driver, '.skin-library-name')).length === 2, 5000, 'Nuit left the grid');

      await driver.navigate().refresh();
      await driver.wait(async () => driver.executeScript('return !!window.launcher'), 10000);
      const folders = JSON.parse(await driver.executeScript(`return localStorage.getItem('pellux-skin-folders:${UUID}')`));
      assertEqual(folders.map((f) => f.name), ['Soir'], 'stored folders');
      const stored = await storedLibrary(driver);
      assertEqual(
        stored.map((e) => [e.name, e.folderId ?? null, e.active]),
        [
          ['Ciel', null, false],
          ['Ciel - copie', folders[0].id, false],
        ],
        'stored library after the reload',
      );
    },
    { files: accountFiles },
  ));

test('skins: 40 library cards scroll to the end and back without losing a WebGL context', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await seedLibrary(
        driver,
        Array.from({ length: 40 }, (_, i) => libraryEntry(`local-${i}`, `Skin ${i}`, i, i % 3 ? {} : { variant: 'SLIM' })),
      );
      await driver.executeScript(WATCH_CONTEXTS);
      await openPage(driver, 'Skins');
      const thumbnailsDrawn = () =>
        driver.executeScript(`
          const images = [...document.querySelectorAll('.skin-library-thumb img.skin-3d-still')];
          return images.filter((img) => img.complete && img.naturalWidth > 0).length;
        `);
      await driver.wait(async () => (await thumbnailsDrawn()) === 40, 30000, 'every thumbnail drawn').catch(async (e) => {
        throw new Error(`${e.message}: ${await thumbnailsDrawn()} of 40`);
      });
      const scroll = (to) =>
        driver.executeScript(`
          const scroller = document.querySelector('.page-scroll');
          scroller.scrollTop = ${to === 'end' ? 'scroller.scrollHeight' : '0'};
          return scroller.scrollTop;
        `);
      assert((await scroll('end')) > 0, 'the page scrolls');
      await driver.sleep(400);
      await scroll('top');
      await driver.sleep(400);
      const state = await driver.executeScript(`
        const canvas = document.querySelector('.skins-preview-card canvas');
        const gl = canvas && (canvas.getContext('webgl2') || canvas.getContext('webgl'));
        return {
          lost: window.__gl.lost,
          preview: !!gl,
          previewLost: gl ? gl.isContextLost() : null,
          canvases: document.querySelectorAll('canvas').length,
        };
      `);
      assertEqual(state, { lost: 0, preview: true, previewLost: false, canvases: 1 }, 'WebGL contexts');
      assertEqual(await thumbnailsDrawn(), 40, 'thumbnails after scrolling');
    },
    { files: accountFiles },
  ));

// Growth of the web process's anonymous memory allowed over 19 visits after the first. A visit
// that makes a new WebGL context leaves several MiB behind for good (about 120 MiB over these
// visits); what stays is the collector's own swing, up to about 40 MiB here.
const VISITS_GROWTH_MIB = 64;

// Pages with 3D viewers, visited 20 times: how each stands once shown, and the WebGL contexts the
// page (the window's document) holds after the first visit.
const VISITED = [
  {
    page: 'Skins',
    shown: (driver) => driver.wait(until.elementLocated(By.css('.skins-preview-card canvas')), 5000),
    // The preview's viewer and the one that draws still pictures wait off the page for the next visit.
    contexts: 2,
    reducedMotion: false,
  },
  {
    page: 'Skin Studio',
    // The editor's frame is made anew at every visit; its preview's viewer is the page's.
    shown: (driver) =>
      driver.wait(
        () => driver.executeScript("return !!document.querySelector('iframe.ncs-local-frame')?.contentDocument?.querySelector('.preview canvas')"),
        10000,
        "the editor's 3D preview",
      ),
    contexts: 1,
    // The preview then stands still and draws only on change: software GL stays cheap.
    reducedMotion: true,
  },
];

for (const { page, shown, contexts, reducedMotion } of VISITED) {
  test(`skins: 20 visits of ${page} make no more WebGL contexts than the first; the web process comes back to its size`, () =>
    withLauncher(
      async (driver, { webProcessPss }) => {
        await shellReady(driver);
        await seedLibrary(driver, [libraryEntry('local-1', 'Ciel', 1), libraryEntry('local-2', 'Nuit', 2)]);
        await driver.executeScript(WATCH_CONTEXTS);
        const visit = async () => {
          await openPage(driver, page);
          await shown(driver);
          // Let it draw before leaving, as a player would see it.
          await driver.sleep(150);
          await openPage(driver, 'Accueil');
          await driver.wait(
            async () => (await driver.findElements(By.css('canvas, iframe'))).length === 0,
            5000,
            'the viewer left',
          );
        };
        await visit();
        await driver.sleep(1000);
        const start = webProcessPss();
        const first = await contextState(driver);
        let most = 0;
        for (let i = 1; i < 20; i += 1) {
          await visit();
          most = Math.max(most, (await contextState(driver)).live);
        }
        await driver.sleep(1000);
        const end = webProcessPss();
        const mib = (kib) => Math.round(kib / 1024);
        console.log(
          `     ${page}: web process PSS after one visit: ${mib(start.total)} MiB (anonymous ${mib(start.anon)}), after 20: ${mib(end.total)} MiB (anonymous ${mib(end.anon)})`,
        );
        const expected = { live: contexts, lost: 0, made: contexts };
        assertEqual(first, expected, 'WebGL contexts after one visit');
        assertEqual(await contextState(driver), expected, 'WebGL contexts after 20 visits');
        assert(most <= 8, `at most 8 live contexts, saw ${most}`);
        assert(
          end.anon - start.anon < VISITS_GROWTH_MIB * 1024,
          `the web process's anonymous memory grew by ${mib(end.anon - start.anon)} MiB over 19 visits`,
        );
      },
      { files: accountFiles, reducedMotion },
    ));
}

test('cloud: sign in through the form, add a skin to the library, delete one, sign out', () =>
  withSkinsFake(({ base, state }) =>
    withLauncher(
      async (driver) => {
        await signInToCloud(driver);
        await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 2, 10000, 'cloud skins listed');
        assertEqual(await cardNames(driver, '.cloud-skin-name'), ['Ciel', 'Nuit'], 'cloud skins');

        const cielCard = await driver.findElement(By.xpath('//div[contains(@class,"cloud-skin-card")][.//b[normalize-space(.)="Ciel"]]'));
        await (await cielCard.findElement(buttonNamed('Ajouter à la bibliothèque'))).click();
        await driver.wait(async () => ((await storedLibrary(driver)) ?? []).length === 1, 10000, 'entry stored');
        const [entry] = await storedLibrary(driver);
        assertEqual([entry.name, entry.variant, entry.resolution, entry.local], ['Ciel', 'CLASSIC', 64, true], 'stored entry');
        assert(entry.url.startsWith('data:image/png;base64,'), 'the entry holds the image data');
        // The images of listed skins come without listing the library again.
        assertEqual(state.listRequests, 1, 'library list requests');

        const nuitCard = await driver.findElement(By.xpath('//div[contains(@class,"cloud-skin-card")][.//b[normalize-space(.)="Nuit"]]'));
        await (await nuitCard.findElement(By.xpath('.//button[normalize-space(.)="Supprimer"]'))).click();
        const dialog = await driver.wait(until.elementLocated(By.css('.cloud-delete-modal')), 5000);
        await (await dialog.findElement(buttonNamed('Supprimer'))).click();
        await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 1, 10000, 'Nuit left the grid');
        assertEqual(state.skins.map((s) => s.name), ['Ciel'], 'skins left in the fake');

        await (await driver.findElement(By.xpath('//button[normalize-space(.)="Déconnexion"]'))).click();
        const again = await driver.wait(until.elementLocated(By.css('.cloud-login-card h1')), 10000);
        await waitText(driver, again, 'Connecte ta bibliothèque', 'title after sign-out');
      },
      { files: accountFiles, env: { PELLUX_SKINS_API: base } },
    ),
  ));

// Folder names as long as a player types (150 characters) and as stored or served (10,000).
const TYPED_FOLDER = 'A'.repeat(150);
const LONG_FOLDER = 'D'.repeat(10000);

/** Puts the typed name in a folder field as an input event (key by key is slow) and presses Enter. */
async function typeFolderName(driver, field) {
  await driver.executeScript(
    `Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(arguments[0], arguments[1]);
     arguments[0].dispatchEvent(new Event('input', { bubbles: true }));`,
    field,
    TYPED_FOLDER,
  );
  await field.sendKeys(Key.ENTER);
}

test('skins and cloud: long folder names end with "…" in their chips, and neither page scrolls sideways at 980×640', () =>
  withSkinsFake(({ base, state }) =>
    withLauncher(
      async (driver) => {
        await shellReady(driver);
        await setViewport(driver, 980, 640);
        await driver.executeScript(
          'localStorage.setItem(arguments[0], arguments[1])',
          `pellux-skin-folders:${UUID}`,
          JSON.stringify([{ id: 'folder-1', name: LONG_FOLDER }]),
        );
        await seedLibrary(driver, [libraryEntry('local-1', 'Ciel', 1, { folderId: 'folder-1' })]);
        await openPage(driver, 'Skins');
        // The stored folder shows once the page knows the account: a folder made before would be
        // kept under no account.
        await driver.wait(until.elementLocated(By.css('.skin-folder-chip')), 5000);
        await typeFolderName(driver, await driver.wait(until.elementLocated(By.css('.skin-folder-create input')), 5000));
        await driver.wait(until.elementLocated(By.css('.skin-folder-chip.active')), 10000, 'the new folder chosen');
        assertEqual(
          await folderNames(driver, '.skin-folder-chip-main b'),
          [LONG_FOLDER, TYPED_FOLDER].map((name) => ({ title: name.length, cut: true, inWindow: true })),
          'skins page folder chips',
        );
        assertEqual(await sidewaysScroll(driver), [], 'skins page: elements scrolled sideways');

        state.folders.push({ id: 'f-long', name: LONG_FOLDER, coverUrl: null, createdAt: 1700000050 });
        await signInToCloud(driver);
        await driver.wait(until.elementLocated(By.css('.cloud-folder-main')), 10000);
        await typeFolderName(driver, await driver.wait(until.elementLocated(By.css('.cloud-folder-create input')), 10000));
        await driver.wait(async () => (await driver.findElements(By.css('.cloud-folder-main'))).length === 2, 5000, 'the new cloud folder');
        assertEqual(
          await folderNames(driver, '.cloud-folder-main b'),
          [LONG_FOLDER, TYPED_FOLDER].map((name) => ({ title: name.length, cut: true, inWindow: true })),
          'cloud folder cards',
        );
        assertEqual(await sidewaysScroll(driver), [], 'cloud page: elements scrolled sideways');
      },
      { files: accountFiles, env: { PELLUX_SKINS_API: base } },
    ),
  ));

test('skins and cloud: a cut PNG reaches no library: import, and the cloud\'s add of a file cut in its data or halfway', () =>
  withSkinsFake(({ base, state }) =>
    withLauncher(
      async (driver, { home }) => {
        await shellReady(driver);
        await openPage(driver, 'Skins');
        const file = join(home, 'moitie.png');
        writeFileSync(file, halfDataPng(3));
        await (await driver.wait(until.elementLocated(By.css('.skins-import-card input[type=file]')), 5000)).sendKeys(file);
        const notice = await driver.wait(until.elementLocated(By.css('.launch-error')), 10000);
        await waitText(driver, notice, 'PNG invalide.', 'import notice');
        assertEqual(await driver.findElements(By.css('.skins-library-add-button')), [], 'nothing to add');

        state.cut.set('ciel.png', 'halfData');
        state.cut.set('nuit.png', 'half');
        await signInToCloud(driver);
        for (const name of ['Ciel', 'Nuit']) {
          // A new visit of the page starts without an error.
          await openPage(driver, 'Skins');
          await openPage(driver, 'Pellux Cloud');
          await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 2, 10000, 'cloud skins listed');
          const card = await driver.findElement(By.xpath(`//div[contains(@class,"cloud-skin-card")][.//b[normalize-space(.)=${JSON.stringify(name)}]]`));
          await (await card.findElement(buttonNamed('Ajouter à la bibliothèque'))).click();
          const error = await driver.wait(until.elementLocated(By.css('.cloud-page .error-box')), 10000);
          await waitText(driver, error, 'PNG invalide.', `${name}: the cloud page's error`);
        }
        assertEqual(await storedLibrary(driver), [], 'stored library');
      },
      { files: accountFiles, env: { PELLUX_SKINS_API: base } },
    ),
  ));

test('cloud: a double click on "Ajouter à la bibliothèque" while the image is on its way adds one entry', () =>
  withSkinsFake(({ base, state }) =>
    withLauncher(
      async (driver) => {
        // The previews are still coming when the button is pressed, so the addition asks for its own image.
        state.filesDelay = 2000;
        await signInToCloud(driver);
        await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 2, 10000, 'cloud skins listed');
        const card = await driver.findElement(By.xpath('//div[contains(@class,"cloud-skin-card")][.//b[normalize-space(.)="Ciel"]]'));
        await driver.actions().doubleClick(await card.findElement(buttonNamed('Ajouter à la bibliothèque'))).perform();
        await driver.wait(
          async () => ((await storedLibrary(driver)) ?? []).length > 0 && state.filesInFlight === 0,
          15000,
          'an entry stored and every image answered',
        );
        // One image for the preview, one for the addition.
        assertEqual(state.fileRequests.get('ciel.png'), 2, 'requests of the image');
        assertEqual((await storedLibrary(driver)).map((e) => e.name), ['Ciel'], 'stored library');
        await openPage(driver, 'Skins');
        await driver.wait(until.elementLocated(By.css('.skin-library-card')), 10000);
        assertEqual(await cardNames(driver, '.skin-library-name'), ['Ciel'], 'the skins page lists one copy');
      },
      { files: accountFiles, env: { PELLUX_SKINS_API: base } },
    ),
  ));

test('cloud: a cut PNG chosen in "+ Ajouter au cloud" sends no request; a whole one goes up', () =>
  withSkinsFake(({ base, state }) =>
    withLauncher(
      async (driver, { home }) => {
        const whole = skinPng(5);
        const files = [
          ['moitie.png', whole.subarray(0, Math.floor(whole.length / 2))],
          ['donnees.png', halfDataPng(5)],
          ['sansfin.png', whole.subarray(0, whole.length - 12)],
        ];
        await signInToCloud(driver);
        for (const [name, bytes] of files) {
          // A new visit of the page starts without an error.
          await openPage(driver, 'Skins');
          await openPage(driver, 'Pellux Cloud');
          await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 2, 10000, 'cloud skins listed');
          const file = join(home, name);
          writeFileSync(file, bytes);
          await (await driver.findElement(By.css('.cloud-upload input[type=file]'))).sendKeys(file);
          const error = await driver.wait(until.elementLocated(By.css('.cloud-page .error-box')), 10000, `${name}: an error`);
          await waitText(driver, error, 'PNG invalide.', `${name}: the cloud page's error`);
          assertEqual(state.uploads, [], `${name}: uploads received`);
        }
        const file = join(home, 'Entier.png');
        writeFileSync(file, whole);
        await (await driver.findElement(By.css('.cloud-upload input[type=file]'))).sendKeys(file);
        await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 3, 10000, 'the whole skin listed');
        assertEqual(state.uploads, ['Entier'], 'uploads received');
        assertEqual((await driver.findElements(By.css('.cloud-page .error-box'))).length, 0, 'no error after the whole file');
      },
      { files: accountFiles, env: { PELLUX_SKINS_API: base } },
    ),
  ));

test('skins: with reduced motion the entry menu and a dialog open without animation', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await seedLibrary(driver, [libraryEntry('local-1', 'Ciel', 1)]);
      await openPage(driver, 'Skins');
      await (await menuItem(driver, 'Ciel', 'Renommer')).isDisplayed();
      const motion = (selector) =>
        driver.executeScript(
          `const e = document.querySelector(arguments[0]);
           return e && { animation: getComputedStyle(e).animationName, running: e.getAnimations().length };`,
          selector,
        );
      assertEqual(await motion('.skin-preset-menu'), { animation: 'none', running: 0 }, 'entry menu');
      await (await driver.findElement(By.xpath('//div[contains(@class,"skin-preset-menu")]//button[normalize-space(.)="Supprimer"]'))).click();
      await driver.wait(until.elementLocated(By.css('.skin-delete-modal')), 5000);
      assertEqual(await motion('.skin-delete-modal'), { animation: 'none', running: 0 }, 'dialog');
      assertEqual(await motion('.skin-delete-backdrop'), { animation: 'none', running: 0 }, 'dialog backdrop');
    },
    { files: accountFiles, reducedMotion: true },
  ));

// Reads the preview's WebGL canvas inside the page, in the same task as one of its renders (the
// drawn buffer is gone once the frame is shown): every animation frame callback queued from now on
// is followed by a copy into a 2D canvas, until one holds pixels that differ from its corner pixel.
// Answers how many.
const DRAWN_PIXELS = `
  const done = arguments[arguments.length - 1];
  const source = document.querySelector('.skins-preview-card canvas');
  if (!source) return done(-1);
  const copy = document.createElement('canvas');
  copy.width = source.width;
  copy.height = source.height;
  const context = copy.getContext('2d', { willReadFrequently: true });
  const original = window.requestAnimationFrame;
  let finished = false;
  let best = 0;
  const finish = (count) => {
    if (finished) return;
    finished = true;
    window.requestAnimationFrame = original;
    done(count);
  };
  const read = () => {
    context.drawImage(source, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let drawn = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2] || data[i + 3] !== data[3]) drawn += 1;
    }
    best = Math.max(best, drawn);
    if (drawn > 0) finish(drawn);
  };
  window.requestAnimationFrame = (callback) => original.call(window, (time) => {
    callback(time);
    if (!finished) read();
  });
  setTimeout(() => finish(best), arguments[0]);
`;

test('skins: the 3D preview draws the model (its pixels read inside the page)', () =>
  withLauncher(
    async (driver) => {
      await shellReady(driver);
      await seedLibrary(driver, [libraryEntry('local-1', 'Ciel', 1)]);
      await openPage(driver, 'Skins');
      await driver.wait(until.elementLocated(By.css('.skins-preview-card canvas')), 10000);
      const drawn = await driver.executeAsyncScript(DRAWN_PIXELS, 8000);
      assert(drawn > 100, `the preview canvas holds a drawn model (${drawn} pixels apart from the background)`);
    },
    { files: accountFiles },
  ));

// Where a flow keeps its screenshots when asked to (PELLUX_E2E_SHOTS names a folder).
async function keepShot(driver, name) {
  const folder = process.env.PELLUX_E2E_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), await driver.takeScreenshot(), 'base64');
}

test('cloud and skins: a cut PNG named .jpg is refused as a folder cover; a whole cover then clears "PNG invalide."', () =>
  withSkinsFake(({ base, state }) =>
    withLauncher(
      async (driver, { home }) => {
        const cut = join(home, 'couverture.jpg');
        writeFileSync(cut, halfDataPng(4));
        const whole = join(home, 'couverture.png');
        writeFileSync(whole, skinPng(4));

        state.folders.push({ id: 'f-1', name: 'Soir', coverUrl: null, createdAt: 1700000100 });
        await signInToCloud(driver);
        await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 2, 10000, 'cloud skins listed');
        const cloudCover = () => driver.findElement(By.css('.cloud-folder-card input[type=file]'));
        await (await cloudCover()).sendKeys(cut);
        const error = await driver.wait(until.elementLocated(By.css('.cloud-page .error-box')), 10000, 'the cover refusal');
        await waitText(driver, error, 'PNG invalide.', "the cloud page's error");
        assertEqual(state.covers, [], 'covers the service received after the cut file');
        await keepShot(driver, 'cloud-cover-refused.png');
        await (await cloudCover()).sendKeys(whole);
        await driver.wait(async () => state.covers.length === 1, 10000, 'the whole cover sent');
        await driver.wait(async () => (await driver.findElements(By.css('.cloud-page .error-box'))).length === 0, 5000, 'the refusal cleared');
        await keepShot(driver, 'cloud-cover-accepted.png');

        await driver.executeScript(
          'localStorage.setItem(arguments[0], arguments[1])',
          `pellux-skin-folders:${UUID}`,
          JSON.stringify([{ id: 'folder-1', name: 'Nuit' }]),
        );
        await openPage(driver, 'Skins');
        const localCover = () => driver.wait(until.elementLocated(By.css('.skin-folder-chip input[type=file]')), 10000);
        await (await localCover()).sendKeys(cut);
        const notice = await driver.wait(until.elementLocated(By.css('.launch-error')), 10000, 'the cover notice');
        await waitText(driver, notice, 'PNG invalide.', "the skins page's notice");
        const folders = () => driver.executeScript('return JSON.parse(localStorage.getItem(arguments[0]))', `pellux-skin-folders:${UUID}`);
        assertEqual(await folders(), [{ id: 'folder-1', name: 'Nuit' }], 'stored folders after the cut file');
        await keepShot(driver, 'skins-cover-refused.png');
        await (await localCover()).sendKeys(whole);
        await driver.wait(async () => (await folders())[0].cover !== undefined, 10000, 'the whole cover stored');
        assertEqual((await folders())[0].cover, `data:image/png;base64,${skinPng(4).toString('base64')}`, 'the stored cover');
        await driver.wait(async () => (await driver.findElements(By.css('.launch-error'))).length === 0, 5000, 'the notice cleared');
        await keepShot(driver, 'skins-cover-accepted.png');
      },
      { files: accountFiles, env: { PELLUX_SKINS_API: base } },
    ),
  ));

test('cloud: a real double click on "Ajouter à la bibliothèque" once the preview is drawn stores one entry; a later press another', () =>
  withSkinsFake(({ base, state }) =>
    withLauncher(
      async (driver) => {
        await signInToCloud(driver);
        await driver.wait(async () => (await cardNames(driver, '.cloud-skin-name')).length === 2, 10000, 'cloud skins listed');
        // Both previews drawn: the addition takes its image from them and ends within milliseconds.
        await driver.wait(async () => state.fileRequests.get('ciel.png') === 1 && state.filesInFlight === 0, 10000, 'previews loaded');
        await driver.wait(until.elementLocated(By.css('.cloud-skin-card canvas')), 10000);
        const card = await driver.findElement(By.xpath('//div[contains(@class,"cloud-skin-card")][.//b[normalize-space(.)="Ciel"]]'));
        const add = await card.findElement(buttonNamed('Ajouter à la bibliothèque'));
        await driver.actions().doubleClick(add).perform();
        await driver.wait(async () => ((await storedLibrary(driver)) ?? []).length > 0, 10000, 'an entry stored');
        // A window of observation for a second entry, not a wait for something to happen.
        await driver.sleep(800);
        assertEqual((await storedLibrary(driver)).map((e) => e.name), ['Ciel'], 'stored library after the double click');
        assertEqual(state.fileRequests.get('ciel.png'), 1, 'requests of the image');

        await driver.sleep(600);
        await add.click();
        await driver.wait(async () => (await storedLibrary(driver)).length === 2, 10000, 'a later press stores another entry');
      },
      { files: accountFiles, env: { PELLUX_SKINS_API: base } },
    ),
  ));
