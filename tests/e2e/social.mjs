// Flows of the social page against the kit's social fake, and of the update offer against a
// services fixture: unread badge and read markers, the realtime stream, encrypted sending, an
// instance shared in chat, and the update dialog. The social fixture is shared with chat.mjs.
import { By, Key, until } from 'selenium-webdriver';
import { spawnSync } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, withLauncher, withTool, assert, assertEqual, waitGone, waitText, shellReady, navEntry, xpathText, setViewport, sidewaysScroll, rawCommand } from './harness.mjs';
import { accountsFile, settingsFile } from './fixtures.mjs';
import { skinPng } from './skins.mjs';


export const ME = { uuid: '1a1a1a1a1a1a4a1a8a1a1a1a1a1a1a1a', username: 'Steve', skinUrl: null, online: true };
export const BOB = { uuid: '2b2b2b2b2b2b4b2b8b2b2b2b2b2b2b2b', username: 'Bob', skinUrl: null, online: true };
const CAROL = { uuid: '3c3c3c3c3c3c4c3c8c3c3c3c3c3c3c3c', username: 'Carol', skinUrl: null, online: false };
// A valid X25519 public key (RFC 7748's example). Fixed: the launcher pins a friend's first key in
// the session's keyring, and every flow of the run shares that keyring.
const BOB_KEY = Buffer.from('8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a', 'hex').toString('base64');
const ACCOUNT_ID = 'acc-social';
const ENCRYPTED_MARKER = '[[PELLUX_E2EE_V1]]';
export const SHARE_MARKER = '[[PELLUX_SHARE_V1]]';

/** A shared instance's description as the launcher writes it, with `fields` over a plain one. */
const instanceShare = (fields) => ({
  type: 'instance',
  name: 'Instance',
  minecraftVersion: '1.21.1',
  loader: 'vanilla',
  loaderVersion: null,
  serverPort: null,
  memoryMinMb: null,
  memoryMaxMb: null,
  autoConnect: false,
  preservePersonalFiles: true,
  sourceProfileId: null,
  sourceProfileVersion: null,
  ...fields,
});
const SKIN_PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const SIGNATURE_REFUSED = 'SECURITE: la signature de la mise à jour est invalide. Installation annulée.';

const buttonNamed = (driver, name) =>
  driver.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)=${xpathText(name)}]`)), 5000);


// Waits until `read()` answers `expected`; the failure names what was last seen.
export async function waitFor(driver, read, expected, what, ms = 8000) {
  let seen;
  try {
    await driver.wait(async () => JSON.stringify((seen = await read())) === JSON.stringify(expected), ms);
  } catch {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(seen)}`);
  }
}

const badgeText = (driver) =>
  driver.executeScript(`
    const entry = [...document.querySelectorAll('.nav-item')].find((b) => b.querySelector('.nav-label')?.textContent === 'Amis');
    return entry?.querySelector('.nav-badge')?.textContent ?? null;`);

// Each message row of the open conversation: whose it is and its text.
export const conversation = (driver) =>
  driver.executeScript(`
    return [...document.querySelectorAll('.social-messages .social-message-row')].map((row) => [
      row.classList.contains('mine') ? 'mine' : 'theirs',
      (row.querySelector('.social-text')?.textContent ?? '').trim(),
    ]);`);

// ---- fixture programs --------------------------------------------------------------------------


// `friends`: users befriended with Steve besides Bob.
function socialSetup({ messages = [], requests = [[CAROL.uuid, ME.uuid]], friends = [], token, session }) {
  return {
    sessions: [[ME.uuid, session]],
    players: [
      { token, user: ME },
      { token: 'bob-token', user: BOB },
      { token: 'carol-token', user: CAROL },
      ...friends.map((user) => ({ token: `${user.username}-token`, user })),
    ],
    publicKeys: { [BOB.uuid]: BOB_KEY },
    friends: [[ME.uuid, BOB.uuid], ...friends.map((user) => [ME.uuid, user.uuid])],
    requests,
    messages: messages.map((body) => ({ from: BOB.uuid, to: ME.uuid, body })),
  };
}

/** Stores an entry of the launcher's credential store in the session's keyring. */
function storeSecret(service, user, secret) {
  const stored = spawnSync(
    'secret-tool',
    ['store', '--label', `${service} ${user}`, 'xdg:schema', 'dev.pellux.Credential', 'service', service, 'user', user],
    { input: secret },
  );
  if (stored.status !== 0) throw new Error(`secret-tool store failed: ${stored.stderr}`);
}

/**
 * Runs `body(driver, ctx)` against a launcher signed in as Steve, whose fresh Minecraft token is in
 * the session's keyring, with the social service served by the kit's fake. `ctx.fake` reads the
 * fake's state, adds messages and makes an action answer late (`ctx.fake.delay(action, ms)`;
 * "upload": the bytes of every picture). `files`: further fixture files of the data folder;
 * `reducedMotion`: the desktop asks for reduced motion.
 */
export async function withSocial(setup, body, files = {}, { reducedMotion = false } = {}) {
  const token = `mc-${randomBytes(12).toString('hex')}`;
  const session = `sess-${randomBytes(12).toString('hex')}`;
  storeSecret('PelluxLauncher', `${ACCOUNT_ID}:mc-access`, token);
  storeSecret('PelluxLauncher', `${ACCOUNT_ID}:ms-refresh`, 'ms-refresh-unused');
  // The social session of a sign-in on a former run: the shell's badge counts from the start.
  storeSecret('PelluxLauncherSocial', ME.uuid, session);
  const folder = mkdtempSync(join(tmpdir(), 'pellux-social-'));
  try {
    const setupFile = join(folder, 'setup.json');
    writeFileSync(setupFile, JSON.stringify(socialSetup({ ...setup, token, session })));
    return await withTool('pellux-social-fake', [setupFile], 2, async ([port, controlPort]) => {
      const control = `http://127.0.0.1:${controlPort}`;
      const fake = {
        state: async () => (await fetch(`${control}/state`)).json(),
        addMessage: async (message) => {
          const res = await fetch(`${control}/messages`, { method: 'POST', body: JSON.stringify(message) });
          assert(res.ok, `the fake stored the message (${res.status})`);
          return res.json();
        },
        delay: async (action, ms) => {
          const res = await fetch(`${control}/delay`, { method: 'POST', body: JSON.stringify({ action, ms }) });
          assert(res.ok, `the fake took the delay (${res.status})`);
        },
      };
      const account = {
        id: ACCOUNT_ID,
        username: ME.username,
        uuid: ME.uuid,
        xuid: null,
        skinUrl: null,
        addedAt: '2026-01-01T10:00:00Z',
        lastRefreshAt: '2026-01-01T10:00:00Z',
        minecraftExpiresAt: Date.now() + 24 * 3600 * 1000,
      };
      return withLauncher((driver, ctx) => body(driver, { ...ctx, fake }), {
        files: { ...settingsFile(), ...accountsFile([account], ACCOUNT_ID), ...files },
        env: { PELLUX_SOCIAL_URL: `http://127.0.0.1:${port}` },
        reducedMotion,
      });
    });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export async function openConversation(driver, friend) {
  await shellReady(driver);
  await (await navEntry(driver, 'Amis')).click();
  const entry = await driver.wait(
    until.elementLocated(By.xpath(`//button[contains(@class,"social-friend")][.//b[normalize-space(.)=${xpathText(friend)}]]`)),
    8000,
  );
  await entry.click();
  await driver.wait(until.elementLocated(By.css('.social-compose textarea')), 5000);
}

/**
 * The element of the conversation that `css` names, once the player sees it: the list shows its
 * rows once it has placed them at its end.
 */
export async function shownInConversation(driver, css, ms = 8000) {
  const element = await driver.wait(until.elementLocated(By.css(css)), ms);
  await driver.wait(until.elementIsVisible(element), ms, `${css} shown`);
  return element;
}

// ---- social flows --------------------------------------------------------------------------------

test('social: two unread messages and a request make the badge "3"; opening Bob drops it to "1" and stores his newest id', () =>
  withSocial({ messages: ['Salut Steve !', 'Tu viens jouer ?'] }, async (driver, { fake }) => {
    await shellReady(driver);
    await waitFor(driver, () => badgeText(driver), '3', 'the Amis badge');
    const newest = (await fake.state()).messages.at(-1).id;

    await openConversation(driver, 'Bob');
    await waitFor(
      driver,
      () => conversation(driver),
      [['theirs', 'Salut Steve !'], ['theirs', 'Tu viens jouer ?']],
      "Bob's conversation",
    );
    await waitFor(driver, () => badgeText(driver), '1', 'the Amis badge once read');
    await waitFor(
      driver,
      () => driver.executeScript('return localStorage.getItem(arguments[0])', `pellux:social:read:${ME.uuid}:${BOB.uuid}`),
      newest,
      'the read marker',
    );
    // Carol's request is still there to answer.
    await waitText(driver, await driver.findElement(By.css('.social-pending-block h3')), 'DEMANDES 1', 'request heading');
  }));

test('social: the page opens the event stream with an issued ticket, shows an announced message and closes the stream on leaving', () =>
  withSocial({ messages: ['Premier message'] }, async (driver, { fake }) => {
    await shellReady(driver);
    // Hold back the page's 1.5 s poll: only the stream's announcement can bring the new message.
    // The page's event sources stay the browser's own; the flow only keeps a hand on them.
    await driver.executeScript(`
      const real = window.setInterval;
      window.setInterval = (fn, ms, ...rest) => (ms === 1500 ? 0 : real.call(window, fn, ms, ...rest));
      window.__flowStreams = [];
      window.EventSource = class extends window.EventSource {
        constructor(...args) {
          super(...args);
          window.__flowStreams.push(this);
        }
      };`);
    await openConversation(driver, 'Bob');
    await waitFor(driver, () => conversation(driver), [['theirs', 'Premier message']], 'the opening load');

    // The conversation's stream: a stream opened before it (the page opens one per conversation)
    // is closed by now.
    let address;
    await driver.wait(async () => {
      address = await driver.executeScript('return window.__flowStreams.find((s) => s.readyState === 1)?.url ?? null');
      return address !== null;
    }, 8000, 'the page has an open event stream');
    const url = new URL(address);
    assertEqual(url.pathname, '/api/social-events.php', 'stream path');
    const ticket = url.searchParams.get('ticket');
    const state = await fake.state();
    assert(state.tickets.includes(ticket), `the stream's ticket ${ticket} is one the fake issued: ${state.tickets}`);
    assert(state.streams.some((s) => s.ticket === ticket && s.open), 'the fake serves that stream');
    for (const r of state.requests.filter((q) => q.path === '/api/social-events.php')) {
      assert(state.tickets.includes(new URLSearchParams(r.query).get('ticket')), `stream asked with an issued ticket: ${r.query}`);
    }

    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: 'Annoncé en direct' });
    await waitFor(
      driver,
      () => conversation(driver),
      [['theirs', 'Premier message'], ['theirs', 'Annoncé en direct']],
      'the announced message',
    );
    assertEqual(
      (await fake.state()).streams.find((s) => s.ticket === ticket).sent,
      1,
      "events written on the conversation's stream",
    );

    await (await navEntry(driver, 'Instances')).click();
    await driver.wait(async () => (await fake.state()).streams.every((s) => !s.open), 8000, 'every stream closed after leaving');
  }));

test('social: a message sent with Enter reaches the fake encrypted; the image button takes focus; a share choice is a row', () =>
  withSocial({ messages: ['Coucou'] }, async (driver, { fake }) => {
    await openConversation(driver, 'Bob');
    await waitFor(driver, () => conversation(driver), [['theirs', 'Coucou']], 'the opening load');
    const field = await driver.findElement(By.css('.social-compose textarea'));
    await field.sendKeys('On se retrouve à 21 h ?', Key.ENTER);

    await waitFor(
      driver,
      () => conversation(driver),
      [['theirs', 'Coucou'], ['mine', 'On se retrouve à 21 h ?']],
      'the conversation after sending',
    );
    assertEqual(await driver.executeScript('return arguments[0].value', field), '', 'the field after sending');
    const sent = (await fake.state()).messages.filter((m) => m.senderUuid === ME.uuid);
    assertEqual(sent.length, 1, 'messages the fake stored from Steve');
    assertEqual([sent[0].recipientUuid, sent[0].kind], [BOB.uuid, 'text'], 'recipient and kind');
    assert(sent[0].body.startsWith(ENCRYPTED_MARKER), `the stored body is sealed: ${sent[0].body}`);
    assert(!sent[0].body.includes('21 h'), 'the stored body does not hold the text');

    // The compose row's image button takes focus; a skin of the chooser is a row around a thumbnail.
    await driver.executeScript('document.querySelector(".social-plus").focus()');
    await driver.actions().sendKeys(Key.TAB).perform();
    const focused = await driver.executeScript('return document.activeElement.getAttribute("aria-label")');
    assertEqual(focused, 'Envoyer une capture', 'the element after the share button');

    await driver.executeScript(
      'localStorage.setItem(arguments[0], JSON.stringify([{ id: "local-1", url: arguments[1], variant: "CLASSIC", active: false, local: true, name: "Solo" }]))',
      `pellux-skin-library:${ME.uuid}`,
      SKIN_PNG,
    );
    await (await driver.findElement(By.css('.social-plus'))).click();
    const choice = await driver.wait(until.elementLocated(By.css('.social-share-choice')), 5000);
    const choiceHeight = await driver.executeScript('return arguments[0].getBoundingClientRect().height', choice);
    // A row around its thumbnail, not a box as tall as a chat card.
    assert(choiceHeight <= 130, `the single choice is ${choiceHeight} px high`);
  }));

// Where the conversation sits in the window.
const chatLayout = (driver) =>
  driver.executeScript(`
    const list = document.querySelector('.social-messages');
    const compose = document.querySelector('.social-compose').getBoundingClientRect();
    const title = document.querySelector('.social-title').getBoundingClientRect();
    return {
      pageScrolled: document.querySelector('.page-scroll').scrollTop + document.scrollingElement.scrollTop,
      titleTop: Math.round(title.top),
      composeBottom: Math.round(compose.bottom),
      height: innerHeight,
      listScrolls: list.scrollHeight > list.clientHeight,
      listAtEnd: list.scrollHeight - list.clientHeight - list.scrollTop < 2,
    };
  `);

test('social: the header and the compose row stay in the window at 980×640 and 1280×800; only the list scrolls', () =>
  withSocial({ messages: Array.from({ length: 30 }, (_, i) => `Message ${i + 1}`) }, async (driver) => {
    let newest = 'Message 30';
    for (const [width, height] of [[980, 640], [1280, 800]]) {
      await setViewport(driver, width, height);
      await openConversation(driver, 'Bob');
      // The list keeps only the rows near the view: its last row is the newest message.
      await driver.wait(async () => (await conversation(driver)).at(-1)?.[1] === newest, 8000, 'the conversation');
      const check = async (when) => {
        // The list scrolls smoothly to its end.
        let layout;
        await driver.wait(async () => (layout = await chatLayout(driver)).listAtEnd, 3000).catch(() => {});
        assert(
          layout.pageScrolled === 0 && layout.titleTop >= 0 && layout.composeBottom <= layout.height && layout.listScrolls && layout.listAtEnd,
          `${width}×${height} ${when}: ${JSON.stringify(layout)}`,
        );
        assertEqual(await sidewaysScroll(driver), [], `${width}×${height} ${when}: sideways scrolling`);
      };
      await check('after opening');
      await (await driver.findElement(By.css('.social-compose textarea'))).sendKeys(`Réponse ${width}`, Key.ENTER);
      newest = `Réponse ${width}`;
      await driver.wait(async () => (await conversation(driver)).at(-1)[1] === newest, 8000, 'the sent message');
      await check('after sending');
      await (await navEntry(driver, 'Accueil')).click();
    }
  }));

test('social: Bob\'s shared instance, added with "Ajouter à mes instances", shows on the Instances page', () => {
  const share = instanceShare({ name: 'Survie entre amis', loader: 'fabric', loaderVersion: '0.16.5' });
  return withSocial({ messages: [SHARE_MARKER + JSON.stringify(share)] }, async (driver) => {
    await openConversation(driver, 'Bob');
    const card = await shownInConversation(driver, '.social-messages .instance-card');
    await waitText(driver, await card.findElement(By.css('b')), 'Survie entre amis', 'shared instance name');
    const add = await card.findElement(By.css('button'));
    await waitText(driver, add, 'Ajouter à mes instances', 'the add button');
    await add.click();
    await waitText(driver, add, '✓ Ajoutée', 'the add button once added');

    await (await navEntry(driver, 'Instances')).click();
    const added = await driver.wait(
      until.elementLocated(By.xpath('//*[contains(@class,"instance-card")]//h2[normalize-space(.)="Survie entre amis (partagée)"]')),
      8000,
    );
    assert(added, 'the shared instance has its card');
  });
});

// Any client of the service can write a share; these carry values of the wrong types.
const hostileShare = (fields) =>
  SHARE_MARKER + JSON.stringify({ type: 'instance', name: 'Objet', minecraftVersion: '1.20.1', loader: 'vanilla', ...fields });

// Where a flow keeps its screenshots when asked to (PELLUX_E2E_SHOTS names a folder).
export async function keepScreenshot(driver, name) {
  const folder = process.env.PELLUX_E2E_SHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), await driver.takeScreenshot(), 'base64');
}

const friendRefreshes = async (fake) => (await fake.state()).requests.filter((r) => r.action === 'friends').length;

test('social: a share whose description is an object shows its card without it; the window, the menu and a reload stay usable', () =>
  withSocial({ messages: ['Avant', hostileShare({ description: { x: 1 } }), 'Après'] }, async (driver) => {
    await setViewport(driver, 980, 640);
    for (const when of ['first', 'after a reload']) {
      await openConversation(driver, 'Bob');
      const card = await shownInConversation(driver, '.social-messages .instance-card');
      await waitText(driver, await card.findElement(By.css('b')), 'Objet', `the shared instance's name (${when})`);
      assertEqual((await card.findElements(By.css('p'))).length, 0, `description paragraphs (${when})`);
      await waitFor(driver, () => conversation(driver), [['theirs', 'Avant'], ['theirs', ''], ['theirs', 'Après']], `the conversation (${when})`);
      if (when === 'first') await keepScreenshot(driver, 'social-hostile-share-980x640.png');
      await (await navEntry(driver, 'Paramètres')).click();
      await driver.wait(until.elementLocated(By.xpath('//h1[normalize-space(.)="Paramètres"]')), 5000);
      if (when === 'first') await driver.navigate().refresh();
    }
  }));

test('social: a share with badly typed numbers is added once and whole ("✓ Ajoutée"); a failed import stays in the banner through the polls', () =>
  withSocial(
    {
      messages: [
        hostileShare({ name: 'Nombres', memoryMinMb: 'beaucoup', memoryMaxMb: -1, serverPort: 99999, serverHost: 'play.example', autoConnect: true }),
        hostileShare({ name: 'Panne' }),
      ],
    },
    async (driver, { fake, dataHome }) => {
      await openConversation(driver, 'Bob');
      const cards = await driver.wait(async () => {
        const found = await driver.findElements(By.css('.social-messages .instance-card'));
        return found.length === 2 && (await found[1].isDisplayed()) ? found : null;
      }, 8000, 'both shared instances, shown');
      const add = await cards[0].findElement(By.css('button'));
      await add.click();
      await waitText(driver, add, '✓ Ajoutée', 'the add button once added');
      assertEqual(await add.isEnabled(), false, 'the add button is enabled once added');
      const listed = await rawCommand(driver, 'list_instances');
      assertEqual(
        listed.ok.map((i) => [i.name, i.serverHost, i.serverPort, i.memoryMinMb, i.memoryMaxMb, i.autoConnect]),
        [['Nombres (partagée)', 'play.example', 25565, null, null, true]],
        'the stored instances',
      );
      assertEqual((await driver.findElements(By.css('.social-error'))).length, 0, 'error banners after the import');

      // The instances folder is a file: the next import fails in the core.
      const folder = join(dataHome, 'PelluxLauncher', 'instances');
      rmSync(folder, { recursive: true, force: true });
      writeFileSync(folder, 'pas un dossier');
      await (await cards[1].findElement(By.css('button'))).click();
      const banner = await driver.wait(until.elementLocated(By.css('.social-error span')), 8000);
      const text = await banner.getText();
      assert(text.length > 0, 'the banner names the failure');
      const before = await friendRefreshes(fake);
      await driver.wait(async () => (await friendRefreshes(fake)) >= before + 2, 8000, 'two friend refreshes after the failure');
      const shown = await driver.findElements(By.css('.social-error span'));
      assertEqual(shown.length ? await shown[0].getText() : null, text, 'the banner after two refreshes');
    },
  ));

// ---- update offer --------------------------------------------------------------------------------

const NEWER = '99.4.0';

// A well-formed minisign signature of `data` under a key the launcher does not trust.
function untrustedSignature(data) {
  const { privateKey } = generateKeyPairSync('ed25519');
  const signature = sign(null, createHash('blake2b512').update(data).digest(), privateKey);
  const trusted = 'timestamp:1767225600\tfile:PelluxLauncher-setup.run\thashed';
  const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
  return [
    'untrusted comment: signature from minisign secret key',
    Buffer.concat([Buffer.from('ED'), randomBytes(8), signature]).toString('base64'),
    `trusted comment: ${trusted}`,
    global.toString('base64'),
    '',
  ].join('\n');
}

async function withUpdateOffer(body) {
  const folder = mkdtempSync(join(tmpdir(), 'pellux-update-'));
  try {
    const installer = Buffer.from('#!/bin/sh\nexit 0\n');
    writeFileSync(join(folder, 'setup.run'), installer);
    const log = join(folder, 'requests.log');
    const scenario = join(folder, 'scenario.json');
    writeFileSync(
      scenario,
      JSON.stringify({
        routes: [
          {
            path: '/updates/linux/latest.json',
            template: true,
            body: JSON.stringify({
              version: NEWER,
              notes: 'Chat plus rapide\nCorrections',
              url: '${base}/downloads/PelluxLauncher-setup.run',
              signature: untrustedSignature(installer),
            }),
            contentType: 'application/json',
          },
          { path: '/downloads/PelluxLauncher-setup.run', file: 'setup.run' },
        ],
      }),
    );
    return await withTool('pellux-fixture-server', ['--log', log, scenario], 1, ([port]) =>
      withLauncher((driver, ctx) => body(driver, { ...ctx, log }), {
        files: settingsFile(),
        env: { PELLUX_SERVICES_URL: `http://127.0.0.1:${port}` },
      }),
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The paths the services fixture was asked for, oldest first.
const requestedPaths = (log) =>
  existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line).path) : [];

test('update offer: the dialog names the newer version after start; "Plus tard" closes it for the run', () =>
  withUpdateOffer(async (driver, { log }) => {
    await shellReady(driver);
    const dialog = await driver.wait(until.elementLocated(By.css('.update-modal')), 10000);
    await waitText(driver, await dialog.findElement(By.css('h2')), `Pellux Launcher ${NEWER}`, 'dialog title');
    await waitFor(
      driver,
      () => driver.executeScript('return [...arguments[0].querySelectorAll(".update-notes p")].map((p) => p.textContent)', dialog),
      ['Chat plus rapide', 'Corrections'],
      'the notes',
    );
    await (await buttonNamed(driver, 'Plus tard')).click();
    await waitGone(driver, By.css('.update-modal'), 'the dialog closed');

    // Another page, then a while: the offer stays closed and is not asked for again.
    await (await navEntry(driver, 'Instances')).click();
    await (await navEntry(driver, 'Accueil')).click();
    // A window of observation, not a wait for something to happen.
    const end = Date.now() + 2500;
    while (Date.now() < end) {
      assertEqual((await driver.findElements(By.css('.update-modal'))).length, 0, 'update dialogs shown after "Plus tard"');
      await driver.sleep(100);
    }
    assertEqual(
      requestedPaths(log).filter((p) => p === '/updates/linux/latest.json').length,
      1,
      'update checks in this run',
    );
  }));

test('update offer: an installer whose signature the core refuses shows its text and both buttons again', () =>
  withUpdateOffer(async (driver, { log }) => {
    await shellReady(driver);
    const dialog = await driver.wait(until.elementLocated(By.css('.update-modal')), 10000);
    await waitText(driver, await dialog.findElement(By.css('h2')), `Pellux Launcher ${NEWER}`, 'dialog title');
    await (await buttonNamed(driver, 'Mettre à jour')).click();
    const error = await driver.wait(until.elementLocated(By.css('.update-modal .update-error')), 10000);
    await waitText(driver, error, SIGNATURE_REFUSED, 'the install error');
    await waitFor(
      driver,
      () =>
        driver.executeScript(
          'return [...arguments[0].querySelectorAll(".modal-actions button")].map((b) => [b.textContent, b.disabled])',
          dialog,
        ),
      [['Plus tard', false], ['Mettre à jour', false]],
      'the dialog buttons after the failure',
    );
    assertEqual((await dialog.findElements(By.css('.update-progress-line'))).length, 0, 'progress lines shown');
    assert(
      requestedPaths(log).includes('/downloads/PelluxLauncher-setup.run'),
      'the installer was downloaded before its signature was checked',
    );
  }));

// ---- texts cut by whole characters ----------------------------------------------------------------

const EMOJI = '😀';

// The body of Steve's own share as the core reads it back (the conversation key is the same on both sides).
async function ownShares(driver) {
  const answer = await rawCommand(driver, 'social_messages', { uuid: ME.uuid, other: BOB.uuid, after: null });
  assert(Array.isArray(answer.ok), `the conversation reads: ${JSON.stringify(answer)}`);
  return answer.ok.filter((m) => m.senderUuid === ME.uuid && m.body.startsWith(SHARE_MARKER)).map((m) => m.body);
}

test('social: an instance named with an emoji across character 80, shared by the launcher, reaches the friend whole and imports', () =>
  withSocial({ messages: ['Salut'] }, async (driver, { fake }) => {
    const name = `${'x'.repeat(79)}${EMOJI}suite`;
    await openConversation(driver, 'Bob');
    const made = await rawCommand(driver, 'create_instance', { input: { name, minecraftVersion: '1.21.1', loader: 'vanilla' } });
    assert(made.ok, `instance made: ${JSON.stringify(made)}`);
    await (await driver.findElement(By.css('.social-plus'))).click();
    await (await driver.wait(until.elementLocated(By.xpath('//div[contains(@class,"social-share-tabs")]/button[normalize-space(.)="Instances"]')), 8000)).click();
    await (await driver.wait(until.elementLocated(By.css('.social-share-choice')), 8000)).click();
    await driver.wait(async () => (await ownShares(driver)).length === 1, 8000, "Steve's share stored by the service");
    const [body] = await ownShares(driver);
    assertEqual(JSON.parse(body.slice(SHARE_MARKER.length)).name, `${'x'.repeat(79)}${EMOJI}`, 'the shared name');
    assertEqual((await driver.findElements(By.css('.social-error'))).length, 0, 'error banners after sharing');

    // Bob's launcher reads the same body: sent back as his, it imports with the whole name.
    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body });
    const theirs = await shownInConversation(driver, '.social-message-row.theirs .instance-card button');
    await theirs.click();
    await waitText(driver, theirs, '✓ Ajoutée', 'the add button once added');
    const listed = await rawCommand(driver, 'list_instances');
    assert(
      listed.ok.some((i) => i.name === `${'x'.repeat(79)}${EMOJI} (partagée)`),
      `the imported instance: ${JSON.stringify(listed.ok.map((i) => i.name))}`,
    );
  }));

test('social: a share whose description has an emoji across character 300 makes the instance with its description and host', () => {
  const share = instanceShare({ name: 'Description', description: `${'d'.repeat(299)}${EMOJI} et la suite`, serverHost: 'play.example', serverPort: 25570 });
  return withSocial({ messages: [SHARE_MARKER + JSON.stringify(share)] }, async (driver) => {
    await openConversation(driver, 'Bob');
    const add = await shownInConversation(driver, '.social-messages .instance-card button');
    await add.click();
    await waitText(driver, add, '✓ Ajoutée', 'the add button once added');
    const listed = await rawCommand(driver, 'list_instances');
    assertEqual(
      listed.ok.map((i) => [i.name, i.customDescription, i.serverHost, i.serverPort]),
      [['Description (partagée)', `${'d'.repeat(299)}${EMOJI}`, 'play.example', 25570]],
      'the stored instance',
    );
  });
});

test('social: a library skin named with an emoji at character 40 is sent with its whole name', () =>
  withSocial({ messages: ['Salut'] }, async (driver, { fake }) => {
    const name = `${'k'.repeat(39)}${EMOJI}zz`;
    await shellReady(driver);
    await driver.executeScript(
      'localStorage.setItem(arguments[0], JSON.stringify([{ id: "local-1", url: arguments[1], variant: "CLASSIC", active: false, local: true, name: arguments[2] }]))',
      `pellux-skin-library:${ME.uuid}`,
      `data:image/png;base64,${skinPng(9).toString('base64')}`,
      name,
    );
    await openConversation(driver, 'Bob');
    await (await driver.findElement(By.css('.social-plus'))).click();
    await (await driver.wait(until.elementLocated(By.css('.social-skin-choice')), 8000)).click();
    const sent = async () => (await fake.state()).messages.filter((m) => m.senderUuid === ME.uuid && m.kind === 'skin');
    await driver.wait(async () => (await sent()).length === 1, 8000, 'the skin message stored by the service');
    assertEqual((await sent())[0].body, `${'k'.repeat(39)}${EMOJI}`, 'the name the service received');
  }));
