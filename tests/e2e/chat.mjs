// Flows of an open conversation against the kit's social fake: what a poll leaves alone in a long
// conversation, and shares chosen while another one is on its way.
import { By, Key, until } from 'selenium-webdriver';
import { test, assert, assertEqual, navEntry, setViewport, sidewaysScroll, waitGone, xpathText } from './harness.mjs';
import { instanceFile } from './fixtures.mjs';
import { flatPng, skinPng } from './skins.mjs';
import { BOB, ME, SHARE_MARKER, conversation, keepScreenshot, openConversation, waitFor, withSocial } from './social.mjs';

const lastRow = (driver) =>
  driver.executeScript("const rows = document.querySelectorAll('.social-messages .social-message-row'); return rows.length ? rows[rows.length - 1].textContent : ''");
const listAtEnd = (driver) =>
  driver.executeScript("const list = document.querySelector('.social-messages'); return !!list && list.scrollHeight - list.clientHeight - list.scrollTop < 2");
const messagePolls = async (fake) => (await fake.state()).requests.filter((r) => r.action === 'messages').length;

// Keeps the rows shown now and watches the list. React gives an element a new props record each
// time it draws it again, so a row whose record is still the one kept here was not drawn again.
const WATCH_ROWS = `
  const list = document.querySelector('.social-messages');
  const rows = [...list.querySelectorAll('.social-message-row')];
  const kept = new Set(rows);
  const key = Object.keys(rows[0]).find((k) => k.startsWith('__reactProps$')) ?? null;
  const changes = [];
  // A change inside a row added since (its image's address set once it is in place) is its own;
  // the list's own boxes move as it scrolls.
  const where = (node) => {
    const row = (node.nodeType === 1 ? node : node.parentElement)?.closest('.social-message-row');
    return row ? (kept.has(row) ? 'in a kept row' : 'in a new row') : 'in the list';
  };
  const observer = new MutationObserver((records) => {
    for (const m of records) {
      if (m.type !== 'childList') changes.push(m.type + ' ' + (m.attributeName ?? '') + ' ' + where(m.target));
      for (const n of m.addedNodes) changes.push('added ' + (n.textContent ?? ''));
      for (const n of m.removedNodes) changes.push('removed ' + (n.textContent ?? ''));
    }
  });
  observer.observe(list, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__flowRows = { rows, key, props: rows.map((r) => r[key]), changes };
  return key;`;

// What became of the kept rows: still in the list in their places, drawn again, and every change.
// The list keeps only the rows near the view: a row scrolled out of it leaves the document.
const ROWS_SINCE = `
  const w = window.__flowRows;
  const now = [...document.querySelectorAll('.social-messages .social-message-row')];
  const still = w.rows.filter((row) => row.isConnected);
  return {
    sameNodes: w.rows.every((row, i) => now[i] === row),
    keptInOrder: still.every((row, i) => now[i] === row || now.indexOf(row) === now.indexOf(still[0]) + i),
    drawnAgain: w.rows.filter((row, i) => row.isConnected && row[w.key] !== w.props[i]).length,
    changes: w.changes.splice(0),
  };`;

test('chat: polls that bring nothing leave a long conversation as it was; a new message adds its own row alone', () => {
  const share = { type: 'instance', name: 'Survie', minecraftVersion: '1.21.1', loader: 'fabric', loaderVersion: null };
  const history = [...Array.from({ length: 400 }, (_, i) => `Message ${i + 1}`), SHARE_MARKER + JSON.stringify(share)];
  return withSocial({ messages: history }, async (driver, { fake }) => {
    await openConversation(driver, 'Bob');
    await driver.wait(async () => (await lastRow(driver)).includes('Survie') && (await listAtEnd(driver)), 15000, 'the end of the conversation');
    // The smooth scroll ends and the rows near the view are laid out.
    await driver.sleep(1000);
    const key = await driver.executeScript(WATCH_ROWS);
    assert(key !== null, "the rows carry React's props record");

    const polls = await messagePolls(fake);
    await driver.wait(async () => (await messagePolls(fake)) >= polls + 3, 10000, 'three polls');
    // The answer of the last poll counted may still be on its way.
    await driver.sleep(300);
    assertEqual(
      await driver.executeScript(ROWS_SINCE),
      { sameNodes: true, keptInOrder: true, drawnAgain: 0, changes: [] },
      'the rows after three polls',
    );

    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: 'Nouveau' });
    await driver.wait(async () => (await lastRow(driver)).includes('Nouveau') && (await listAtEnd(driver)), 8000, 'the new message at the end');
    const after = await driver.executeScript(ROWS_SINCE);
    assertEqual([after.keptInOrder, after.drawnAgain], [true, 0], 'the earlier rows still shown after the new message (in order, drawn again)');
    const added = after.changes.filter((c) => c.startsWith('added ') && c.includes('Nouveau'));
    const inKeptRows = after.changes.filter((c) => c.endsWith(' in a kept row'));
    assert(
      added.length === 1 && added[0].startsWith('added Bob') && inKeptRows.length === 0,
      `one row added and no kept row changed: ${JSON.stringify(after.changes)}`,
    );
  });
});

const choiceNamed = (driver, name) =>
  driver.wait(
    until.elementLocated(By.xpath(`//*[contains(@class,"social-share-modal")]//button[contains(@class,"social-share-choice")][.//b[normalize-space(.)=${xpathText(name)}]]`)),
    5000,
  );
const sendingLine = async (driver) => {
  const found = await driver.findElements(By.css('.social-share-modal [role="status"]'));
  return found.length ? found[0].getText() : null;
};
const SENDING = 'Un partage est en cours d’envoi : attends qu’il soit parti pour en envoyer un autre.';

async function openInstancesTab(driver) {
  await (await driver.findElement(By.css('.social-plus'))).click();
  const tab = await driver.wait(until.elementLocated(By.xpath('//*[@role="tab"][normalize-space(.)="Instances"]')), 5000);
  await tab.click();
}

test('chat: an instance chosen while another share is sending waits in view; the chooser opened again stays open, then sends it', () =>
  withSocial(
    { messages: ['Salut'] },
    async (driver, { fake }) => {
      await setViewport(driver, 980, 640);
      await openConversation(driver, 'Bob');
      await waitFor(driver, () => conversation(driver), [['theirs', 'Salut']], 'the opening load');
      await fake.delay('send', 2500);
      await openInstancesTab(driver);
      await (await choiceNamed(driver, 'Partie A')).click();
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitGone(driver, By.css('.social-share-modal'), 'the chooser closed by Escape');

      await openInstancesTab(driver);
      const second = await choiceNamed(driver, 'Partie B');
      await driver.wait(async () => (await sendingLine(driver)) === SENDING, 2000, 'the line saying a share is on its way');
      assertEqual(await second.isEnabled(), false, 'the second choice is enabled while the first share is sending');
      await keepScreenshot(driver, 'social-share-sending-980x640.png');

      // The first send ends: the chooser opened since stays, ready for the second.
      await driver.wait(async () => (await sendingLine(driver)) === null, 8000, 'the first share sent');
      assertEqual((await driver.findElements(By.css('.social-share-modal'))).length, 1, 'choosers open after the first send');
      await second.click();
      await waitGone(driver, By.css('.social-share-modal'), 'the chooser closed once the second share went', 8000);
      const shares = await driver.executeScript(
        "return [...document.querySelectorAll('.social-messages .instance-card b')].map((b) => b.textContent)",
      );
      assertEqual(shares, ['Partie A', 'Partie B'], 'the shares in the conversation');
      assertEqual((await fake.state()).messages.filter((m) => m.senderUuid === ME.uuid).length, 2, 'messages the fake stored from Steve');

      // Texts sent while one is on its way all go (each its own command: they may arrive in
      // either order).
      const field = await driver.findElement(By.css('.social-compose textarea'));
      await field.sendKeys('un', Key.ENTER);
      await field.sendKeys('deux', Key.ENTER);
      await waitFor(
        driver,
        async () => (await conversation(driver)).filter(([, text]) => text === 'un' || text === 'deux').sort(),
        [['mine', 'deux'], ['mine', 'un']],
        'the texts sent while the first was on its way',
      );
    },
    {
      ...instanceFile('a', { name: 'Partie A' }),
      ...instanceFile('b', { name: 'Partie B', updatedAt: '2026-01-02T10:00:00Z' }),
    },
  ));

// The player turns the wheel over the list: the list tells his scrolling from its own.
async function scrollAsPlayer(driver, dy) {
  const list = await driver.findElement(By.css('.social-messages'));
  await driver.actions().scroll(0, 0, 0, dy, list).perform();
}

// The rows whose boxes meet the list's, by their text, and where the first of them sits.
const IN_VIEW = `
  const list = document.querySelector('.social-messages');
  const box = list.getBoundingClientRect();
  const rows = [...list.querySelectorAll('.social-message-row')].filter((row) => {
    const r = row.getBoundingClientRect();
    return r.bottom > box.top && r.top < box.bottom;
  });
  return { texts: rows.map((row) => row.querySelector('.social-text')?.textContent ?? ''), top: rows.length ? Math.round(rows[0].getBoundingClientRect().top - box.top) : null };`;
const texts = async (driver) => (await conversation(driver)).map(([, text]) => text);

test('chat: 10,000 messages open at their end; reading older ones holds through the polls; one message and a burst of 200 go to the end', () => {
  const share = { type: 'instance', name: 'Survie', minecraftVersion: '1.21.1', loader: 'fabric', loaderVersion: null };
  const history = Array.from({ length: 10000 }, (_, i) => (i % 50 === 7 ? SHARE_MARKER + JSON.stringify(share) : `Message ${i + 1}`));
  return withSocial({ messages: history }, async (driver, { fake }) => {
    await setViewport(driver, 980, 640);
    const opened = async (last, what) => {
      await driver.wait(async () => (await texts(driver)).at(-1) === last && (await listAtEnd(driver)), 15000, what);
      const { texts: seen } = await driver.executeScript(IN_VIEW);
      assertEqual(seen.at(-1), last, `${what}: the last row in view`);
    };
    await openConversation(driver, 'Bob');
    await opened('Message 10000', 'the conversation opened at its end');
    // Only the rows near the view are in the document.
    assertEqual((await texts(driver)).filter((t) => t === 'Message 1' || t === 'Message 5000'), [], 'the first and the middle rows in the document');

    // Steve scrolls up to read: the polls that bring nothing leave him there.
    await scrollAsPlayer(driver, -4000);
    await driver.sleep(800);
    const reading = await driver.executeScript(IN_VIEW);
    assert(!reading.texts.includes('Message 10000') && reading.texts.length > 0, `reading older messages: ${JSON.stringify(reading)}`);
    const polls = await messagePolls(fake);
    await driver.wait(async () => (await messagePolls(fake)) >= polls + 2, 10000, 'two polls');
    await driver.sleep(300);
    assertEqual(await driver.executeScript(IN_VIEW), reading, 'the rows in view after two polls');

    // One message arrives: the list goes to its end; then a burst of 200 from another place.
    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: 'Un de plus' });
    await opened('Un de plus', 'one new message');
    await scrollAsPlayer(driver, -2500);
    await driver.sleep(500);
    await fake.addMessage(Array.from({ length: 200 }, (_, i) => ({ from: BOB.uuid, to: ME.uuid, body: `Rafale ${i + 1}` })));
    await opened('Rafale 200', 'a burst of 200');

    // Visits again open at the end.
    for (let visit = 1; visit <= 3; visit++) {
      await (await navEntry(driver, 'Accueil')).click();
      await openConversation(driver, 'Bob');
      await opened('Rafale 200', `visit ${visit}`);
    }
  });
});

// Every box inside a bubble that passes the bubble's padding edge: [class, by how many px].
const PAST_BUBBLE = `
  const out = [];
  for (const bubble of document.querySelectorAll('.social-messages .social-msg')) {
    const b = bubble.getBoundingClientRect();
    const style = getComputedStyle(bubble);
    const left = b.left + parseFloat(style.paddingLeft);
    const right = b.right - parseFloat(style.paddingRight);
    for (const e of bubble.querySelectorAll('*')) {
      const r = e.getBoundingClientRect();
      if (r.width === 0) continue;
      const past = Math.max(r.right - right, left - r.left);
      if (past > 0.5) out.push([String(e.className || e.tagName), Math.round(past)]);
    }
  }
  return out;`;

test('chat: share cards, an 80-character name and a long text fit their bubbles at 980×640 (the least window), 1280×800 and 1600×900', () => {
  const long = 'N'.repeat(80);
  const instance = { type: 'instance', name: long, minecraftVersion: '1.21.1', loader: 'fabric', loaderVersion: '0.16.5', description: 'Notre monde de survie' };
  const skin = { type: 'skin', name: 'Skin du dimanche', url: 'https://textures.minecraft.net/texture/abc', variant: 'SLIM' };
  const shortShare = { type: 'instance', name: 'Survie', minecraftVersion: '1.21.1', loader: 'vanilla', loaderVersion: null };
  const messages = [
    SHARE_MARKER + JSON.stringify(instance),
    SHARE_MARKER + JSON.stringify(skin),
    SHARE_MARKER + JSON.stringify(shortShare),
    `Un nom de ${long.length} caractères : ${long}`,
  ];
  return withSocial({ messages }, async (driver) => {
    for (const [width, height] of [[980, 640], [1280, 800], [1600, 900]]) {
      await setViewport(driver, width, height);
      await openConversation(driver, 'Bob');
      await driver.wait(async () => (await driver.findElements(By.css('.social-messages .instance-card'))).length === 2, 8000, 'both instance cards');
      await driver.sleep(500);
      if (width === 980) await keepScreenshot(driver, 'social-share-cards-980x640.png');
      const seen = [];
      // Each card in turn brought into view, as a player scrolls to it: his wheel over the list,
      // which tells his scrolling from its own.
      for (const name of [long, 'Skin du dimanche', 'Survie']) {
        await driver.executeScript(
          `document.querySelector('.social-messages').dispatchEvent(new WheelEvent('wheel', { bubbles: true }));
           [...document.querySelectorAll('.social-messages .social-share-card b')].find((b) => b.textContent === arguments[0])?.scrollIntoView({ block: 'nearest' })`,
          name,
        );
        await driver.sleep(300);
        if (width === 980) await keepScreenshot(driver, `social-card-${name.slice(0, 6)}-980x640.png`);
        seen.push(...(await driver.executeScript(PAST_BUBBLE)));
      }
      assertEqual(seen, [], `${width}×${height}: boxes past their bubble's padding edge`);
      assertEqual(await sidewaysScroll(driver), [], `${width}×${height}: sideways scrolling`);
      await (await navEntry(driver, 'Accueil')).click();
    }
  });
});

// How far the open conversation is from its end, and how much of its last row the view cuts.
const END_STATE = `
  const list = document.querySelector('.social-messages');
  const rows = list ? list.querySelectorAll('.social-message-row') : [];
  if (!rows.length) return null;
  const last = rows[rows.length - 1];
  const box = list.getBoundingClientRect();
  return {
    short: Math.round(list.scrollHeight - list.clientHeight - list.scrollTop),
    cut: Math.max(0, Math.round(last.getBoundingClientRect().bottom - box.bottom)),
    last: (last.querySelector('.social-text, .social-share-card b')?.textContent ?? (last.querySelector('img') ? 'image' : '')).trim(),
  };`;
const atItsEnd = (state) => state !== null && state.short <= 1 && state.cut === 0;

// Pictures and skin cards in the rows shown have come: drawn, or failed.
const PICTURES_SETTLED = `
  const list = document.querySelector('.social-messages');
  if (!list || list.querySelector('.social-image-pending, .social-skin-loading')) return false;
  return [...list.querySelectorAll('img.social-image-message[src]')].every((img) => img.complete);`;

const DANA = { uuid: '4d4d4d4d4d4d4d4d8d4d4d4d4d4d4d4d', username: 'Dana', skinUrl: null, online: true };
const EVE = { uuid: '5e5e5e5e5e5e4e5e8e5e5e5e5e5e5e5e', username: 'Eve', skinUrl: null, online: false };

// Bob's last message is a screen capture; Dana sent two large pictures above her last texts; Eve
// sent a picture that cannot be read and a skin last.
async function picturesOfFriends(fake) {
  const picture = (from, name, png) => ({ from, to: ME.uuid, body: name, kind: 'image', attachmentBase64: png.toString('base64') });
  const texts = (from, who) => Array.from({ length: 30 }, (_, i) => ({ from, to: ME.uuid, body: `${who} ${i + 1}` }));
  await fake.addMessage([...texts(BOB.uuid, 'Bob'), picture(BOB.uuid, 'capture.png', flatPng(1920, 1080))]);
  await fake.addMessage([
    ...texts(DANA.uuid, 'Dana'),
    picture(DANA.uuid, 'base.png', flatPng(1600, 1200, [200, 90, 60])),
    picture(DANA.uuid, 'ferme.png', flatPng(1200, 1600, [60, 160, 90])),
    ...['Tu as vu ?', 'On a fini la base', 'Viens ce soir'].map((body) => ({ from: DANA.uuid, to: ME.uuid, body })),
  ]);
  await fake.addMessage([
    ...texts(EVE.uuid, 'Eve'),
    { ...picture(EVE.uuid, 'expiree.png', Buffer.from('pas une image')) },
    { from: EVE.uuid, to: ME.uuid, body: 'Cape', kind: 'skin', attachmentBase64: skinPng(5).toString('base64') },
  ]);
}

// Opens each friend's conversation on two visits of the page (the pictures are asked of the core
// again on each), and reads how far from its end it is 4 s after its pictures came.
async function openingsAtTheirEnd(driver, fake, delay, friends, visits = ['first', 'later']) {
  await setViewport(driver, 980, 640);
  await picturesOfFriends(fake);
  await fake.delay('upload', delay);
  const seen = [];
  for (const visit of visits) {
    for (const friend of friends) {
      await openConversation(driver, friend);
      await driver.wait(() => driver.executeScript(PICTURES_SETTLED), 15000, `${friend}'s pictures (${delay} ms late)`);
      await driver.sleep(4000);
      const state = await driver.executeScript(END_STATE);
      seen.push({ visit, friend, ...state, atEnd: atItsEnd(state) });
      if (visit === 'first') await keepScreenshot(driver, `social-end-${friend}-${delay}-980x640.png`);
    }
    await (await navEntry(driver, 'Accueil')).click();
  }
  assertEqual(seen.filter((s) => !s.atEnd), [], `openings not at their end 4 s after the pictures came ${delay} ms late`);
}

const LATE_CASES = [
  ['Bob', 'a 1920×1080 capture last'],
  ['Dana', 'two large pictures above the last texts'],
  ['Eve', 'a picture that fails and a skin card last'],
];
for (const delay of [1500, 3000]) {
  for (const [friend, what] of LATE_CASES) {
    test(`chat: ${what}, the pictures ${delay} ms late: the conversation is at its end 4 s after they came, at first and later openings`, () =>
      withSocial({ messages: ['Salut'], friends: [DANA, EVE] }, (driver, { fake }) => openingsAtTheirEnd(driver, fake, delay, [friend])));
  }
}
test('chat: a capture last, two pictures above the last texts, a failed picture and a skin card last, the pictures at once: each conversation is at its end', () =>
  withSocial({ messages: ['Salut'], friends: [DANA, EVE] }, (driver, { fake }) =>
    openingsAtTheirEnd(driver, fake, 0, LATE_CASES.map(([friend]) => friend), ['first']),
  ));

// A burst in one poll: texts of several lengths and share cards, whose heights the list learns
// only once it draws them.
const burst = (count, tag) =>
  Array.from({ length: count }, (_, i) => ({
    from: BOB.uuid,
    to: ME.uuid,
    body:
      i % 4 === 2
        ? SHARE_MARKER + JSON.stringify({ type: 'instance', name: `${tag} carte ${i + 1}`, minecraftVersion: '1.21.1', loader: 'fabric', loaderVersion: null })
        : `${tag} ${i + 1} ${'bla '.repeat(20 + ((i * 7) % 60))}`,
  }));

// The list's place once it stays still for 600 ms.
async function scrollEnded(driver) {
  let last = null;
  let still = 0;
  for (let i = 0; i < 60 && still < 3; i += 1) {
    await driver.sleep(200);
    const top = await driver.executeScript("return document.querySelector('.social-messages').scrollTop");
    still = top === last ? still + 1 : 0;
    last = top;
  }
}

for (const reducedMotion of [false, true]) {
  test(`chat: bursts of 20, 50 and 200 from the end leave the last message fully in view once the scroll ends${reducedMotion ? ' (reduced motion)' : ''}`, () => {
    const history = Array.from({ length: 10000 }, (_, i) => `Message ${i + 1}`);
    return withSocial(
      { messages: history },
      async (driver, { fake }) => {
        await setViewport(driver, 980, 640);
        await openConversation(driver, 'Bob');
        await driver.wait(async () => (await texts(driver)).at(-1) === 'Message 10000' && (await listAtEnd(driver)), 15000, 'the conversation at its end');
        const seen = [];
        for (const count of [20, 50, 200]) {
          const tag = `Rafale${count}`;
          await fake.addMessage(burst(count, tag));
          const lastText = `${tag} ${count} `;
          await driver.wait(async () => (await driver.executeScript(END_STATE))?.last.startsWith(lastText.trim()), 8000, `the burst of ${count} shown`);
          await scrollEnded(driver);
          const state = await driver.executeScript(END_STATE);
          seen.push({ count, ...state, atEnd: atItsEnd(state) });
        }
        assertEqual(seen.filter((s) => !s.atEnd), [], 'bursts not at their end once the scroll ended');
      },
      {},
      { reducedMotion },
    );
  });
}

test("chat: switching friends quickly shows each friend's end from the list's first frame", () =>
  withSocial({ messages: Array.from({ length: 400 }, (_, i) => `Bob ${i + 1}`), friends: [DANA] }, async (driver, { fake }) => {
    await setViewport(driver, 980, 640);
    await fake.addMessage(Array.from({ length: 400 }, (_, i) => ({ from: DANA.uuid, to: ME.uuid, body: `Dana ${i + 1}` })));
    await openConversation(driver, 'Bob');
    await driver.wait(async () => (await texts(driver)).at(-1) === 'Bob 400', 15000, "Bob's conversation");
    // Every frame, the texts the player sees: a row hidden while the list places it is not seen.
    await driver.executeScript(`
      window.__flowSeen = new Set();
      const look = () => {
        const list = document.querySelector('.social-messages');
        const rows = list?.querySelector('[data-testid="virtuoso-item-list"]');
        if (list && rows && getComputedStyle(rows).visibility !== 'hidden') {
          const box = list.getBoundingClientRect();
          for (const row of list.querySelectorAll('.social-message-row')) {
            const r = row.getBoundingClientRect();
            if (r.bottom > box.top && r.top < box.bottom && r.height > 0) window.__flowSeen.add(row.querySelector('.social-text')?.textContent ?? '');
          }
        }
        window.__flowLook = requestAnimationFrame(look);
      };
      look();`);
    const friendButton = (name) => driver.findElement(By.xpath(`//button[contains(@class,"social-friend")][.//b[normalize-space(.)=${xpathText(name)}]]`));
    for (let round = 0; round < 2; round += 1) {
      for (const name of ['Dana', 'Bob', 'Dana']) {
        await (await friendButton(name)).click();
        await driver.sleep(150 + round * 100);
      }
      await driver.sleep(1500);
      await (await friendButton('Bob')).click();
      await driver.sleep(1500);
    }
    // A slow opening answer: the first poll brings the whole history before it does.
    await driver.executeScript(`
      const real = window.launcher.socialMessages;
      window.launcher.socialMessages = (uuid, other, after) => {
        const answer = real.call(window.launcher, uuid, other, after);
        if (after !== null || !window.__flowSlowOpening) return answer;
        window.__flowSlowOpening = false;
        return answer.then((list) => new Promise((done) => setTimeout(() => done(list), 2500)));
      };`);
    for (const name of ['Dana', 'Bob']) {
      await driver.executeScript('window.__flowSlowOpening = true');
      await (await friendButton(name)).click();
      await driver.sleep(4000);
    }
    const seen = await driver.executeScript('cancelAnimationFrame(window.__flowLook); return [...window.__flowSeen]');
    const firstOnes = seen.filter((text) => /^(Bob|Dana) ([1-9]|1[0-9])$/.test(text));
    assertEqual(firstOnes, [], 'the first messages of a conversation seen while switching');
    const state = await driver.executeScript(END_STATE);
    assert(atItsEnd(state) && state.last === 'Bob 400', `Bob's conversation at its end: ${JSON.stringify(state)}`);
  }));

test('chat: the conversation list, reached by Tab, shows the same focus ring as the other controls', () =>
  withSocial({ messages: Array.from({ length: 30 }, (_, i) => `Message ${i + 1}`) }, async (driver) => {
    await setViewport(driver, 980, 640);
    await openConversation(driver, 'Bob');
    await driver.wait(async () => (await texts(driver)).at(-1) === 'Message 30', 8000, 'the conversation');
    const ring = (element) =>
      driver.executeScript('const s = getComputedStyle(arguments[0]); return [s.outlineStyle, s.outlineWidth, s.outlineColor]', element);
    // "Retirer" comes before the list, the "Partager" button after it.
    await driver.executeScript("document.querySelector('.social-remove').focus()");
    await driver.actions().sendKeys(Key.TAB).perform();
    const list = await driver.findElement(By.css('.social-messages'));
    assertEqual(await driver.executeScript('return document.activeElement === arguments[0]', list), true, 'the list has the focus after "Retirer"');
    const listRing = await ring(list);
    await keepScreenshot(driver, 'social-list-focus-980x640.png');
    await driver.actions().sendKeys(Key.TAB).perform();
    const share = await driver.findElement(By.css('.social-plus'));
    assertEqual(await driver.executeScript('return document.activeElement === arguments[0]', share), true, 'the share button has the focus next');
    assertEqual(listRing, await ring(share), "the list's focus ring against the share button's");
    assert(listRing[0] !== 'none', `the list shows a ring: ${listRing}`);
  }));

// ---- the keyboard and the wheel over a conversation of varied rows ------------------------------

// 2,000 texts of 1 to 30 words, each starting with its number.
const variedTexts = (count) =>
  Array.from({ length: count }, (_, i) => `${i + 1}${' mot'.repeat((i * 7 + (i % 13) * 11) % 30)}`);

// Rows of which one in five is a picture (two shapes), the others texts as above.
async function picturesEveryFifth(fake, count) {
  const wide = flatPng(640, 480, [200, 90, 60]).toString('base64');
  const tall = flatPng(480, 640, [60, 160, 90]).toString('base64');
  const rows = Array.from({ length: count }, (_, i) =>
    i % 5 === 4
      ? { from: BOB.uuid, to: ME.uuid, body: `photo${i + 1}.png`, kind: 'image', attachmentBase64: i % 10 === 4 ? wide : tall }
      : { from: BOB.uuid, to: ME.uuid, body: variedTexts(i + 1)[i] },
  );
  for (let at = 0; at < rows.length; at += 250) await fake.addMessage(rows.slice(at, at + 250));
}

// The list's place: its size, the rows in the document by index with their boxes against the view.
const LIST_PLACE = `
  const list = document.querySelector('.social-messages');
  const box = list.getBoundingClientRect();
  const rows = [...list.querySelectorAll('[data-index]')].map((row) => {
    const r = row.getBoundingClientRect();
    return { index: Number(row.dataset.index), top: Math.round(r.top - box.top), bottom: Math.round(r.bottom - box.top) };
  });
  return { view: list.clientHeight, top: Math.round(list.scrollTop), short: Math.round(list.scrollHeight - list.clientHeight - list.scrollTop), rows };`;

// The row that holds the given line of the view (px from its top).
const rowAt = (place, y) => place.rows.find((row) => row.top <= y && row.bottom > y);

async function pressKey(driver, key) {
  await driver.actions().sendKeys(key).perform();
  await scrollEnded(driver);
  // Rows near the new place are measured once it is drawn.
  await driver.sleep(700);
  return driver.executeScript(LIST_PLACE);
}

// Home, End, PageUp and PageDown with the list focused, from its end; every key's miss is named.
async function keysOverTheList(driver, count) {
  await setViewport(driver, 980, 640);
  await openConversation(driver, 'Bob');
  await driver.wait(async () => (await listAtEnd(driver)) && (await driver.executeScript(PICTURES_SETTLED)), 15000, 'the conversation at its end');
  await driver.sleep(500);
  await driver.executeScript("document.querySelector('.social-messages').focus()");
  const misses = [];
  const first = (place, key) => {
    const row = place.rows.find((r) => r.index === 0);
    if (place.top > 1 || !row || row.top !== 0) misses.push({ key, top: place.top, firstRows: place.rows.slice(0, 2) });
  };
  const last = async (key) => {
    const state = await driver.executeScript(END_STATE);
    const place = await driver.executeScript(LIST_PLACE);
    if (!atItsEnd(state) || place.rows.at(-1)?.index !== count - 1) misses.push({ key, ...state, lastIndex: place.rows.at(-1)?.index });
  };
  // A page: the row at one edge of the view goes to about the other edge.
  const page = async (name, key, up) => {
    const before = await driver.executeScript(LIST_PLACE);
    const edge = rowAt(before, up ? 1 : before.view - 1);
    const after = await pressKey(driver, key);
    const row = after.rows.find((r) => r.index === edge.index);
    const moved = row ? (up ? row.top - edge.top : edge.top - row.top) : null;
    if (moved === null || moved < before.view * 0.6 || moved > before.view) misses.push({ key: name, row: edge.index, moved, view: before.view });
  };

  first(await pressKey(driver, Key.HOME), 'Home from the end');
  await driver.sleep(1500);
  first(await driver.executeScript(LIST_PLACE), 'Home, 1.5 s later');
  await keepScreenshot(driver, `social-keys-home-${count}-980x640.png`);
  await pressKey(driver, Key.END);
  await last('End from the top');
  await driver.sleep(1500);
  await last('End, 1.5 s later');
  await keepScreenshot(driver, `social-keys-end-${count}-980x640.png`);
  await page('PageUp from the end', Key.PAGE_UP, true);
  await page('PageUp again', Key.PAGE_UP, true);
  await page('PageDown', Key.PAGE_DOWN, false);
  first(await pressKey(driver, Key.HOME), 'Home after the pages');
  await page('PageDown from the top', Key.PAGE_DOWN, false);
  return misses;
}

for (const reducedMotion of [false, true]) {
  const how = reducedMotion ? ' (reduced motion)' : '';
  test(`chat: Home, End, PageUp and PageDown over 2,000 texts of 1 to 30 words reach the ends and move a view${how}`, () =>
    withSocial(
      { messages: variedTexts(2000) },
      async (driver) => assertEqual(await keysOverTheList(driver, 2000), [], 'keys that missed their place'),
      {},
      { reducedMotion },
    ));
  test(`chat: Home, End, PageUp and PageDown over 1,000 rows, one in five a picture, reach the ends and move a view${how}`, () =>
    withSocial(
      { messages: [] },
      async (driver, { fake }) => {
        await picturesEveryFifth(fake, 1000);
        assertEqual(await keysOverTheList(driver, 1000), [], 'keys that missed their place');
      },
      {},
      { reducedMotion },
    ));
}

test('chat: the wheel turned up while the list glides to an arrival stops it there; the next arrival brings the end', () =>
  withSocial({ messages: variedTexts(2000) }, async (driver, { fake }) => {
    await setViewport(driver, 980, 640);
    await openConversation(driver, 'Bob');
    await driver.wait(async () => listAtEnd(driver), 15000, 'the conversation at its end');
    await driver.sleep(500);
    // Notes the glide to an arrival, and where the list was at the wheel.
    const WATCH_GLIDE = `
      const list = document.querySelector('.social-messages');
      const glide = { moving: false, turnShort: null };
      window.__flowGlide = glide;
      const short = () => Math.round(list.scrollHeight - list.clientHeight - list.scrollTop);
      // The glide to the arrival, not the list's own small corrections at its end.
      list.addEventListener('scroll', () => { if (short() > 1000) glide.moving = true; });
      list.addEventListener('wheel', () => { glide.turnShort ??= short(); });`;
    // The glide may end before the wheel reaches the window: another arrival then.
    let turnShort = null;
    for (let arrival = 1; arrival <= 4 && !(turnShort > 300); arrival += 1) {
      await driver.executeScript(WATCH_GLIDE);
      await fake.addMessage(burst(200, `Arrivée${arrival}`));
      await driver.wait(() => driver.executeScript('return window.__flowGlide.moving'), 8000, 'the glide to the arrival');
      await scrollAsPlayer(driver, -300);
      turnShort = await driver.executeScript('return window.__flowGlide.turnShort');
      await driver.sleep(500);
    }
    assert(turnShort > 300, `the wheel came while the list glided: ${turnShort} px from the end`);
    await driver.sleep(1000);
    const stopped = await driver.executeScript(IN_VIEW);
    await driver.sleep(3000);
    const later = await driver.executeScript(END_STATE);
    assertEqual({ atEnd: atItsEnd(later), inView: await driver.executeScript(IN_VIEW) }, { atEnd: false, inView: stopped }, 'the list 4 s after the wheel');
    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: 'Encore un' });
    await driver.wait(async () => atItsEnd(await driver.executeScript(END_STATE)) && (await texts(driver)).at(-1) === 'Encore un', 8000, 'the next arrival at the end');
  }));
