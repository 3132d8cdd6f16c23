// Pictures bench (bench/long_conversation --pictures SIDES): the real window opens a friend's
// conversation that ends with pictures he sent, PNGs of SIDE x SIDE black pixels (one per side
// listed, e.g. "16385,8000"), then leaves the page and opens the conversation again. Prints, for
// each opening, the longest pause of the page's main thread (the longest gap between animation
// frames) and the web process's memory (PSS from /proc) before opening, at its peak and once
// settled. Asserts nothing.
import { navEntry, shellReady } from '../tests/e2e/harness.mjs';
import { blackPng } from '../tests/e2e/pictures.mjs';
import { BOB, ME, openConversation, withSocial } from '../tests/e2e/social.mjs';
import { MIB, figureLine, peakOf, sleep } from './figures.mjs';

const args = process.argv.slice(2);
const listed = args[args.indexOf('--pictures') + 1] ?? '';
const SIDES = listed.split(',').filter(Boolean).map(Number);
const SETTLE_MS = 15000;

const line = figureLine(56);

// The longest gap between animation frames since the watch began, kept in the page.
const WATCH_FRAMES = `
  window.__benchLongest = 0;
  let last = performance.now();
  const frame = (now) => {
    window.__benchLongest = Math.max(window.__benchLongest, now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

const pictures = await Promise.all(SIDES.map(blackPng));
console.log(
  `pictures bench: ${new Date().toISOString()}, pictures ${SIDES.map((s, i) => `${s}x${s} (${pictures[i].length} bytes)`).join(', ') || 'none'}` +
    '; figures are noisy on a loaded machine',
);
await withSocial({ messages: ['Regarde mes captures'] }, async (driver, { fake, webProcessPss }) => {
  driver.manage().setTimeouts({ script: 120000 });
  for (const [i, png] of pictures.entries()) {
    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: `capture-${i + 1}.png`, kind: 'image', attachmentBase64: png.toString('base64') });
  }
  const pss = () => webProcessPss().total / MIB;
  // One opening of the conversation, from the friend list, with the web process's memory read
  // every 100 ms until it settles.
  const opening = async (label) => {
    await sleep(5000);
    const before = pss();
    await driver.executeScript(WATCH_FRAMES);
    const stop = peakOf(pss, 100, before);
    await openConversation(driver, 'Bob');
    await driver.wait(
      async () =>
        (await driver.executeScript("return document.querySelectorAll('.social-messages .social-message-row').length")) ===
        1 + pictures.length,
      60000,
      'the conversation',
    );
    await sleep(SETTLE_MS);
    const peak = await stop();
    const settled = pss();
    const longest = await driver.executeScript('return window.__benchLongest');
    line(`${label}: longest main-thread pause (ms)`, Math.round(longest));
    line(`${label}: web process PSS before opening (MiB)`, before.toFixed(0));
    line(`${label}: web process PSS peak (MiB)`, peak.toFixed(0));
    line(`${label}: web process PSS ${SETTLE_MS / 1000} s after opening (MiB)`, settled.toFixed(0));
  };
  await shellReady(driver);
  await (await navEntry(driver, 'Amis')).click();
  await driver.wait(() => driver.executeScript("return document.querySelector('.social-friend') !== null"), 8000);
  await opening('first opening');
  await (await navEntry(driver, 'Accueil')).click();
  await sleep(5000);
  await (await navEntry(driver, 'Amis')).click();
  await driver.wait(() => driver.executeScript("return document.querySelector('.social-friend') !== null"), 8000);
  await opening('second opening');
});
process.exit(0);
