// Flows of an open conversation against the kit's social fake: what a poll leaves alone in a long
// conversation, and shares chosen while another one is on its way.
import { By, Key, until } from 'selenium-webdriver';
import { test, assert, assertEqual, setViewport, waitGone, xpathText } from './harness.mjs';
import { instanceFile } from './fixtures.mjs';
import { BOB, ME, SHARE_MARKER, conversation, keepScreenshot, openConversation, waitFor, withSocial } from './social.mjs';

const rowCount = (driver) => driver.executeScript("return document.querySelectorAll('.social-messages .social-message-row').length");
const messagePolls = async (fake) => (await fake.state()).requests.filter((r) => r.action === 'messages').length;

// Keeps the rows shown now and watches the list. React gives an element a new props record each
// time it draws it again, so a row whose record is still the one kept here was not drawn again.
const WATCH_ROWS = `
  const list = document.querySelector('.social-messages');
  const rows = [...list.querySelectorAll('.social-message-row')];
  const kept = new Set(rows);
  const key = Object.keys(rows[0]).find((k) => k.startsWith('__reactProps$')) ?? null;
  const changes = [];
  // A change inside a row added since (its image's address set once it is in place) is its own.
  const where = (node) => {
    const row = (node.nodeType === 1 ? node : node.parentElement)?.closest('.social-message-row');
    return row && !kept.has(row) ? 'in a new row' : 'in the list or a kept row';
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
const ROWS_SINCE = `
  const w = window.__flowRows;
  const now = [...document.querySelectorAll('.social-messages .social-message-row')];
  return {
    sameNodes: w.rows.every((row, i) => now[i] === row),
    drawnAgain: w.rows.filter((row, i) => row[w.key] !== w.props[i]).length,
    changes: w.changes.splice(0),
  };`;

test('chat: polls that bring nothing leave a long conversation as it was; a new message adds its own row alone', () => {
  const share = { type: 'instance', name: 'Survie', minecraftVersion: '1.21.1', loader: 'fabric', loaderVersion: null };
  const history = [...Array.from({ length: 400 }, (_, i) => `Message ${i + 1}`), SHARE_MARKER + JSON.stringify(share)];
  return withSocial({ messages: history }, async (driver, { fake }) => {
    await openConversation(driver, 'Bob');
    await driver.wait(async () => (await rowCount(driver)) === history.length, 15000, 'the whole conversation');
    const key = await driver.executeScript(WATCH_ROWS);
    assert(key !== null, "the rows carry React's props record");

    const polls = await messagePolls(fake);
    await driver.wait(async () => (await messagePolls(fake)) >= polls + 3, 10000, 'three polls');
    // The answer of the last poll counted may still be on its way.
    await driver.sleep(300);
    assertEqual(await driver.executeScript(ROWS_SINCE), { sameNodes: true, drawnAgain: 0, changes: [] }, 'the rows after three polls');

    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: 'Nouveau' });
    await driver.wait(async () => (await rowCount(driver)) === history.length + 1, 8000, 'the new message');
    const after = await driver.executeScript(ROWS_SINCE);
    assertEqual([after.sameNodes, after.drawnAgain], [true, 0], 'the earlier rows after the new message (kept, drawn again)');
    const added = after.changes.filter((c) => c.startsWith('added '));
    const elsewhere = after.changes.filter((c) => !c.startsWith('added ') && !c.endsWith(' in a new row'));
    assert(
      added.length === 1 && added[0].startsWith('added Bob') && added[0].includes('Nouveau') && elsewhere.length === 0,
      `one row added and nothing else changed: ${JSON.stringify(after.changes)}`,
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
