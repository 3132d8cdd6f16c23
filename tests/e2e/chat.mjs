// Flows of an open conversation against the kit's social fake: what a poll leaves alone in a long
// conversation.
import { test, assert, assertEqual } from './harness.mjs';
import { BOB, ME, SHARE_MARKER, openConversation, withSocial } from './social.mjs';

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
