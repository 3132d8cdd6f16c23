// Pictures bench (bench/long_conversation --pictures LIST): the real window opens a friend's
// conversation that ends with pictures he sent, PNGs of black pixels listed as WIDTH[xHEIGHT][*COUNT]
// (e.g. "16385,8000", "4096*40", "8192x2048*2,4096"), scrolls through them to the first message,
// leaves for Accueil, and does it all again (--visits N, default 2). Prints, for each visit, the
// longest pause of the page's main thread (the longest gap between animation frames) while the
// conversation opens and while it is scrolled through, and the web process's memory (PSS from
// /proc, whole and anonymous) before opening, at its peak and 15 s after leaving, also against
// the level before the first visit. With --fast-wheel S, then in a new window: the wheel from the
// end to the top in about S s, and the time from the wheel stopping until every picture in view is
// drawn (--visits 0 runs that alone). Asserts nothing.
import { navEntry, shellReady } from '../tests/e2e/harness.mjs';
import { blackPng } from '../tests/e2e/pictures.mjs';
import { BOB, ME, openConversation, withSocial } from '../tests/e2e/social.mjs';
import { MIB, figureLine, peakOf, sleep } from './figures.mjs';

const args = process.argv.slice(2);
const listed = args[args.indexOf('--pictures') + 1] ?? '';
const SIZES = listed
  .split(',')
  .filter(Boolean)
  .flatMap((entry) => {
    const [size, count = '1'] = entry.split('*');
    const [width, height = width] = size.split('x').map(Number);
    return Array.from({ length: Number(count) }, () => ({ width, height }));
  });
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const VISITS = option('--visits', 2);
const WHEEL_S = option('--fast-wheel', 0);
const SETTLE_MS = 15000;

const line = figureLine(64);

// The longest gap between animation frames since the watch began, kept in the page.
const WATCH_FRAMES = `
  window.__benchLongest = 0;
  window.__benchWatch = (window.__benchWatch ?? 0) + 1;
  const watch = window.__benchWatch;
  let last = performance.now();
  const frame = (now) => {
    if (watch !== window.__benchWatch) return;
    window.__benchLongest = Math.max(window.__benchLongest, now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;
const LONGEST = 'const longest = window.__benchLongest; window.__benchWatch += 1; return longest;';

// Whether every picture row in the document is drawn (or refused): none still waits for its data
// or its decoding.
const PICTURES_SETTLED = `
  const list = document.querySelector('.social-messages');
  if (!list || !list.querySelector('.social-message-row')) return false;
  if (list.querySelector('[aria-busy="true"]')) return false;
  return [...list.querySelectorAll('img.social-image-message')].every((img) => img.complete);`;

// One step up the list, as the player's wheel (the list follows its end through scrolls of its
// own): answers whether it reached its first row.
const SCROLL_UP = `
  const list = document.querySelector('.social-messages');
  list.dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: -400 }));
  list.scrollTop = Math.max(0, list.scrollTop - 400);
  return list.scrollTop === 0;`;

// The wheel from where the list is to its top in about `seconds`, a step each frame, then the
// time from its last step until every picture in the list's view has its bytes, and until each is
// drawn or refused: answers { wheelMs, dataMs, drawnMs, inView }.
const FAST_WHEEL = `
  const [seconds, done] = arguments;
  const list = document.querySelector('.social-messages');
  const start = performance.now();
  const end = start + seconds * 1000;
  const inView = () => {
    const box = list.getBoundingClientRect();
    return [...list.querySelectorAll('.social-image-message, .social-image-refused')].filter((el) => {
      const r = el.getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom;
    });
  };
  let dataMs = -1;
  const drawn = (stopped) => {
    const shown = inView();
    if (dataMs < 0 && shown.length && !shown.some((el) => el.classList.contains('social-image-pending'))) dataMs = Math.round(performance.now() - stopped);
    if (shown.length && shown.every((el) => el.getAttribute('aria-busy') !== 'true')) {
      return done({ wheelMs: Math.round(stopped - start), drawnMs: Math.round(performance.now() - stopped), inView: shown.length, dataMs });
    }
    requestAnimationFrame(() => drawn(stopped));
  };
  const step = (now) => {
    const left = Math.max(1, (end - now) / 16);
    const dy = Math.max(40, list.scrollTop / left);
    list.dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: -dy }));
    list.scrollTop = Math.max(0, list.scrollTop - dy);
    if (list.scrollTop === 0) return drawn(performance.now());
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);`;

const pictures = await Promise.all(SIZES.map(({ width, height }, i) => blackPng(width, height, `${i + 1}`)));
console.log(
  `pictures bench: ${new Date().toISOString()}, pictures ${listed || 'none'} (${pictures.reduce((sum, png) => sum + png.length, 0)} bytes in all)` +
    '; figures are noisy on a loaded machine',
);
const addPictures = async (fake) => {
  for (const [i, png] of pictures.entries()) {
    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: `capture-${i + 1}.png`, kind: 'image', attachmentBase64: png.toString('base64') });
  }
};
if (VISITS > 0) await withSocial({ messages: ['Regarde mes captures'] }, async (driver, { fake, webProcessPss }) => {
  driver.manage().setTimeouts({ script: 120000 });
  await addPictures(fake);
  const memory = () => {
    const { total, anon } = webProcessPss();
    return { total: total / MIB, anon: anon / MIB };
  };
  const settled = (what) => driver.wait(() => driver.executeScript(PICTURES_SETTLED), 60000, what);
  // One visit: open the conversation from the friend list, scroll up through it to its first
  // message, then leave for Accueil, with the web process's memory read every 100 ms.
  let first = null;
  const visit = async (label) => {
    await sleep(5000);
    const before = memory();
    first ??= before;
    const stopTotal = peakOf(() => memory().total, 100, before.total);
    await driver.executeScript(WATCH_FRAMES);
    await openConversation(driver, 'Bob');
    await settled('the pictures in view');
    await sleep(2000);
    const opening = await driver.executeScript(LONGEST);
    await driver.executeScript(WATCH_FRAMES);
    while (!(await driver.executeScript(SCROLL_UP))) {
      await sleep(250);
      await settled('the pictures scrolled to');
    }
    await sleep(2000);
    const scrolling = await driver.executeScript(LONGEST);
    await (await navEntry(driver, 'Accueil')).click();
    await sleep(SETTLE_MS);
    const peak = await stopTotal();
    const after = memory();
    line(`${label}: longest main-thread pause while opening (ms)`, Math.round(opening));
    line(`${label}: longest main-thread pause while scrolling (ms)`, Math.round(scrolling));
    line(`${label}: web process PSS before opening (MiB)`, before.total.toFixed(0));
    line(`${label}: web process PSS peak (MiB)`, peak.toFixed(0));
    line(`${label}: web process PSS ${SETTLE_MS / 1000} s after leaving (MiB)`, after.total.toFixed(0));
    line(`${label}: anonymous PSS before opening (MiB)`, before.anon.toFixed(0));
    line(`${label}: anonymous PSS ${SETTLE_MS / 1000} s after leaving (MiB)`, after.anon.toFixed(0));
    line(`${label}: anonymous PSS kept after leaving (MiB)`, (after.anon - before.anon).toFixed(0));
    line(`${label}: anonymous PSS ${SETTLE_MS / 1000} s after leaving, over before the first visit (MiB)`, (after.anon - first.anon).toFixed(0));
  };
  await shellReady(driver);
  await (await navEntry(driver, 'Amis')).click();
  await driver.wait(() => driver.executeScript("return document.querySelector('.social-friend') !== null"), 8000);
  await (await navEntry(driver, 'Accueil')).click();
  for (let i = 1; i <= VISITS; i++) await visit(`visit ${i}`);
});
if (WHEEL_S > 0) await withSocial({ messages: ['Regarde mes captures'] }, async (driver, { fake }) => {
  driver.manage().setTimeouts({ script: 120000 });
  await addPictures(fake);
  await openConversation(driver, 'Bob');
  await driver.wait(() => driver.executeScript(PICTURES_SETTLED), 60000, 'the pictures in view');
  await sleep(3000);
  const { wheelMs, dataMs, drawnMs, inView } = await driver.executeAsyncScript(FAST_WHEEL, WHEEL_S);
  line('fast wheel: from the end to the top (ms)', wheelMs);
  line('fast wheel: wheel stopped to the bytes of every picture in view (ms)', dataMs);
  line('fast wheel: wheel stopped to every picture in view drawn (ms)', drawnMs);
  line('fast wheel: pictures in view at the top', inView);
});
process.exit(0);
