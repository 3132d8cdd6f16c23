// Flows of a Modrinth addition held in a pause or a stalled download, in the real window: the
// explorer starts no second install beside it and says which one holds it, and the flyout's pause
// and stop stay in reach over the instance chooser.
import { By, Key, until } from 'selenium-webdriver';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, withLauncher, withTool, assertEqual, waitGone, waitText, shellReady, navEntry, xpathText, freePort } from './harness.mjs';
import { SODIUM, instanceFile, settingsFile } from './fixtures.mjs';

// The versions answer is slow, so a pause pressed on the first payload holds the run at the gate
// before the file; the file's address is a closed port and is never reached while paused.
const HELD_MS = 4000;

export const FILES = {
  ...settingsFile(),
  ...instanceFile('perso', { name: 'Perso', updatedAt: '2026-01-03T10:00:00Z' }),
  ...instanceFile('ancien', { name: 'Ancien', minecraftVersion: '1.20.1', updatedAt: '2026-01-02T10:00:00Z' }),
};

/**
 * Writes in `folder` the fixture server's scenario of one mod, Sodium, whose one version's file
 * lies at `https://127.0.0.1:{filePort}/sodium.jar`; `versions` adds to the version list's route.
 */
function sodiumScenario(folder, filePort, versions = {}) {
  const version = {
    id: 'v1',
    name: 'v1',
    game_versions: ['1.21.1'],
    loaders: ['vanilla'],
    files: [{ url: `https://127.0.0.1:${filePort}/sodium.jar`, filename: 'sodium.jar', primary: true, size: 3 }],
  };
  const scenario = join(folder, 'scenario.json');
  writeFileSync(
    scenario,
    JSON.stringify({
      routes: [
        { path: '/v2/search', json: { hits: [SODIUM], offset: 0, limit: 24, total_hits: 1 } },
        { path: '/v2/project/sodium/version', json: [version], ...versions },
      ],
    }),
  );
  return scenario;
}

/** Runs `body(driver, ctx)` against a launcher whose Modrinth answers one mod with a slow version list. */
export async function withHeldModrinth(body) {
  const folder = mkdtempSync(join(tmpdir(), 'pellux-modrinth-'));
  try {
    const scenario = sodiumScenario(folder, await freePort(), { delayMs: HELD_MS });
    return await withTool('pellux-fixture-server', [scenario], 1, ([port]) =>
      withLauncher(body, { files: FILES, env: { PELLUX_MODRINTH_URL: `http://127.0.0.1:${port}` } }),
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/**
 * As withHeldModrinth, but the version list answers at once and its file lies on a server that
 * takes the connection and never says a word: the download stalls in its TLS handshake.
 * `body(driver, connections)`: `connections()` answers how many connections the silent server took.
 */
export async function withStalledModrinth(body) {
  const folder = mkdtempSync(join(tmpdir(), 'pellux-modrinth-'));
  const sockets = new Set();
  let taken = 0;
  const silent = createServer((socket) => {
    taken += 1;
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  try {
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    const scenario = sodiumScenario(folder, silent.address().port);
    return await withTool('pellux-fixture-server', [scenario], 1, ([port]) =>
      withLauncher((driver, ctx) => body(driver, () => taken, ctx), {
        files: FILES,
        env: { PELLUX_MODRINTH_URL: `http://127.0.0.1:${port}` },
      }),
    );
  } finally {
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => silent.close(resolve));
    rmSync(folder, { recursive: true, force: true });
  }
}

const flyoutButton = (driver, label) =>
  driver.wait(until.elementLocated(By.xpath(`//aside[contains(@class,"download-flyout")]//button[normalize-space(.)=${xpathText(label)}]`)), 8000);

export async function openMods(driver) {
  await (await navEntry(driver, 'Modpacks')).click();
  await (await driver.wait(until.elementLocated(By.css('.modrinth-source')), 5000)).click();
  await (await driver.wait(until.elementLocated(By.xpath('//div[contains(@class,"modrinth-types")]//button[contains(.,"Mods")]')), 5000)).click();
  await driver.wait(until.elementLocated(By.xpath('//h3[contains(., "Sodium")]')), 8000);
}

/** Opens the chooser of Sodium and picks the instance named `name`. */
export async function addTo(driver, name) {
  const open = await driver.wait(until.elementLocated(By.css('.modrinth-card .modrinth-open')), 5000);
  await driver.wait(until.elementIsEnabled(open), 8000, 'the card can add');
  await open.click();
  const option = await driver.wait(
    until.elementLocated(By.xpath(`//button[contains(@class,"modrinth-instance-option")][.//strong[normalize-space(.)=${xpathText(name)}]]`)),
    5000,
  );
  await option.click();
}

const cardsEnabled = (driver) =>
  driver.executeScript('return [...document.querySelectorAll(".modrinth-open")].map((b) => !b.disabled)');

/** What has focus: its tag, its text and whether it lies in the flyout or the chooser. */
const focused = (driver) =>
  driver.executeScript(`const e = document.activeElement;
    return { tag: e.tagName, text: e.textContent.trim(), flyout: !!e.closest('.download-flyout'), chooser: !!e.closest('.modrinth-instance-modal') };`);

/** Starts adding the held mod to "Perso", closes the chooser, pauses it and hides the flyout. */
async function pauseAdditionOutOfView(driver) {
  await shellReady(driver);
  await openMods(driver);
  await addTo(driver, 'Perso');
  await (await driver.findElement(By.css('.modrinth-instance-modal .modal-close'))).click();
  await waitGone(driver, By.css('.modrinth-instance-modal'), 'the chooser closed');
  await (await flyoutButton(driver, 'Ⅱ Pause')).click();
  await waitText(driver, await driver.findElement(By.css('.download-flyout-foot-text')), 'En pause', 'the flyout is paused');
  await (await driver.findElement(By.css('.download-flyout-close'))).click();
  await waitGone(driver, By.css('.download-flyout'), 'the flyout hidden');
}

test('Modrinth: a paused addition keeps the explorer from starting another, after a trip away too, until it is stopped', () =>
  withHeldModrinth(async (driver) => {
    await pauseAdditionOutOfView(driver);

    await (await navEntry(driver, 'Accueil')).click();
    await driver.wait(until.elementLocated(By.css('.home-page')), 5000);
    await openMods(driver);
    assertEqual(await cardsEnabled(driver), [false], 'the card while the paused addition waits');
    // The paused download is in view again, with its own controls.
    await flyoutButton(driver, '▶ Reprendre');
    await waitText(driver, await driver.findElement(By.css('.download-flyout-foot-text')), 'En pause', 'the flyout came back paused');

    await (await flyoutButton(driver, '■ Stop')).click();
    await waitGone(driver, By.css('.download-flyout'), 'the stopped download left the flyout');
    await driver.wait(async () => (await cardsEnabled(driver))[0] === true, HELD_MS + 3000, 'the card is enabled once the stopped addition answered');

    // The next addition follows its own run: its failure shows, nothing of the stopped one.
    await addTo(driver, 'Ancien');
    const failure = await driver.wait(until.elementLocated(By.css('.download-flyout.failed [role="alert"]')), HELD_MS + 5000);
    await waitText(driver, failure, 'Aucune version compatible avec Minecraft 1.20.1 / vanilla', 'the flyout shows the second failure');
  }));

test('Modrinth: over the open chooser the flyout pauses the running addition, and Escape gives focus to it', () =>
  withHeldModrinth(async (driver) => {
    await shellReady(driver);
    await openMods(driver);
    await addTo(driver, 'Perso');
    const pause = await flyoutButton(driver, 'Ⅱ Pause');
    await driver.findElement(By.css('.modrinth-instance-modal'));
    // A real click at the button's middle: it fails when the chooser's backdrop covers it.
    await pause.click();
    await waitText(driver, await driver.findElement(By.css('.download-flyout-foot-text')), 'En pause', 'the flyout is paused');

    // Back in the chooser, then Escape: the card's button is disabled, so focus goes to the flyout.
    await driver.actions().sendKeys(Key.TAB).perform();
    assertEqual((await focused(driver)).chooser, true, 'Tab went back into the chooser');
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitGone(driver, By.css('.modrinth-instance-modal'), 'Escape closed the chooser');
    assertEqual(await focused(driver), { tag: 'BUTTON', text: '▶ Reprendre', flyout: true, chooser: false }, 'focus after Escape');

    await (await flyoutButton(driver, '■ Stop')).click();
    await driver.wait(async () => (await cardsEnabled(driver))[0] === true, HELD_MS + 3000, 'the stopped addition answered');
  }));

/** The explorer's line about the install that holds it: its text and its button's, or null. */
const runningLine = (driver) =>
  driver.executeScript(`const line = document.querySelector('.modrinth-running');
    return line && { text: line.querySelector('.modrinth-running-text').textContent,
                     button: line.querySelector('button .stable-label-text').textContent };`);

// Well past the second a stop takes, far below the stalled handshake's half minute.
const PROMPT_MS = 5000;

test('Modrinth: "■ Stop" on a stalled download ends it at once: the cards are enabled again and the line leaves', () =>
  withStalledModrinth(async (driver, connections) => {
    await shellReady(driver);
    await openMods(driver);
    await addTo(driver, 'Perso');
    await (await driver.findElement(By.css('.modrinth-instance-modal .modal-close'))).click();
    await waitGone(driver, By.css('.modrinth-instance-modal'), 'the chooser closed');
    await driver.wait(async () => connections() > 0, 8000, 'the download reached its silent server');
    assertEqual(
      await runningLine(driver),
      { text: 'Ajout de Sodium à Perso en cours : les autres installations attendent sa fin.', button: '■ Stop' },
      'the line while the download stalls',
    );
    assertEqual(await cardsEnabled(driver), [false], 'the card while the download stalls');

    await (await flyoutButton(driver, '■ Stop')).click();
    await waitGone(driver, By.css('.download-flyout'), 'the stopped download left the flyout');
    await driver.wait(async () => (await cardsEnabled(driver))[0] === true, PROMPT_MS, 'the card is enabled once the stop answered');
    assertEqual(await runningLine(driver), null, 'the line once the stop answered');
    assertEqual(await driver.findElements(By.css('.download-flyout')), [], 'no flyout after the stop');
  }));

test('Modrinth: a paused addition whose flyout was closed is named on the page, and its stop there ends it', () =>
  withHeldModrinth(async (driver) => {
    await pauseAdditionOutOfView(driver);

    assertEqual(await cardsEnabled(driver), [false], 'the card while the paused addition waits');
    assertEqual(
      await runningLine(driver),
      { text: 'Ajout de Sodium à Perso en cours : les autres installations attendent sa fin.', button: '■ Stop' },
      'the line that says what holds the explorer',
    );
    await (await driver.findElement(By.css('.modrinth-running button'))).click();
    await driver.wait(async () => (await cardsEnabled(driver))[0] === true, PROMPT_MS, 'the card is enabled once the stop answered');
    assertEqual(await runningLine(driver), null, 'the line once the stop answered');
    assertEqual(await driver.findElements(By.css('.download-flyout')), [], 'the stopped addition shows no flyout');
  }));
