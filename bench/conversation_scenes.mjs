// Scenes of the long-conversation bench (`--scenes open,trickle,burst,visits`), each in the real
// window with the social fake: the time from the click on the friend to the last message in view
// and the web process's anonymous memory 20 s later (open); the main thread's pauses while one
// message arrives every 3 s (trickle) and while 200 arrive in one poll (burst); and the anonymous
// memory through ten visits of the conversation (visits). Prints figures only.
import { navEntry, shellReady } from '../tests/e2e/harness.mjs';
import { BOB, ME, withSocial } from '../tests/e2e/social.mjs';
import { MIB, figureLine, peakOf, sleep, watchFrames } from './figures.mjs';

const line = figureLine(60);

// Clicks the friend in the page and answers, once the last row holds `lastText` and lies whole
// in the list's box, the milliseconds since the click.
const OPEN_AND_TIME = `
  const [friend, lastText, done] = arguments;
  const button = [...document.querySelectorAll('button.social-friend')].find((b) => b.querySelector('b')?.textContent === friend);
  const start = performance.now();
  button.click();
  const check = () => {
    const list = document.querySelector('.social-messages');
    const rows = list ? list.querySelectorAll('.social-message-row') : [];
    const last = rows[rows.length - 1];
    if (last && last.textContent.includes(lastText)) {
      const box = list.getBoundingClientRect();
      const row = last.getBoundingClientRect();
      if (row.height > 0 && row.top >= box.top - 1 && row.bottom <= box.bottom + 1) return done(performance.now() - start);
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);`;

// The main thread's pauses while the conversation's polls answer.
const WATCH_FRAMES = watchFrames('social_messages');
const TAKE_GAPS = 'return window.__benchGaps.splice(0)';

const lastRowText = (driver) =>
  driver.executeScript(
    "const rows = document.querySelectorAll('.social-messages .social-message-row'); return rows.length ? rows[rows.length - 1].textContent : ''",
  );

function printGaps(scene, gaps) {
  const byPolls = gaps.filter((g) => g.poll);
  line(`${scene}: frame gaps over 100 ms (with a poll's answer)`, `${gaps.length} (${byPolls.length})`);
  line(`${scene}: longest gap, longest with a poll (ms)`, `${Math.max(0, ...gaps.map((g) => g.ms))}, ${Math.max(0, ...byPolls.map((g) => g.ms))}`);
  line(`${scene}: the gaps (ms, * with a poll)`, gaps.map((g) => `${g.ms}${g.poll ? '*' : ''}`).join(' ') || '-');
}

async function openTimed(driver, lastText) {
  await shellReady(driver);
  await (await navEntry(driver, 'Amis')).click();
  await driver.wait(
    async () => driver.executeScript("return [...document.querySelectorAll('button.social-friend b')].some((b) => b.textContent === arguments[0])", BOB.username),
    8000,
    'the friend list',
  );
  return driver.executeAsyncScript(OPEN_AND_TIME, BOB.username, lastText);
}

async function trickle(driver, fake, seconds) {
  await driver.executeScript(WATCH_FRAMES);
  const end = Date.now() + seconds * 1000;
  let n = 0;
  while (Date.now() < end) {
    n += 1;
    await fake.addMessage({ from: BOB.uuid, to: ME.uuid, body: `Goutte ${n}` });
    await sleep(3000);
  }
  await driver.wait(async () => (await lastRowText(driver)).includes(`Goutte ${n}`), 10000, 'the last message of the trickle');
  await sleep(1000);
  line('trickle: messages sent, one every 3 s', n);
  printGaps('trickle', await driver.executeScript(TAKE_GAPS));
}

async function burst(driver, fake, count) {
  // Quiet first: the gaps counted are the burst's.
  await sleep(3000);
  await driver.executeScript(WATCH_FRAMES);
  await driver.executeScript(TAKE_GAPS);
  const before = (await fake.state()).requests.filter((r) => r.action === 'messages').length;
  await fake.addMessage(Array.from({ length: count }, (_, i) => ({ from: BOB.uuid, to: ME.uuid, body: `Rafale ${i + 1}` })));
  await driver.wait(async () => (await lastRowText(driver)).includes(`Rafale ${count}`), 15000, 'the last message of the burst');
  await sleep(3000);
  const polls = (await fake.state()).requests.filter((r) => r.action === 'messages').length - before;
  line(`burst: ${count} messages stored at once; polls meanwhile`, polls);
  printGaps('burst', await driver.executeScript(TAKE_GAPS));
}

async function visits(driver, anon, count) {
  const visit = async () => {
    await (await navEntry(driver, 'Amis')).click();
    await driver.wait(
      async () => driver.executeScript("return [...document.querySelectorAll('button.social-friend b')].some((b) => b.textContent === arguments[0])", BOB.username),
      8000,
      'the friend list',
    );
    await driver.executeScript(
      "[...document.querySelectorAll('button.social-friend')].find((b) => b.querySelector('b')?.textContent === arguments[0]).click()",
      BOB.username,
    );
    await sleep(2000);
    await (await navEntry(driver, 'Accueil')).click();
  };
  await shellReady(driver);
  const start = anon();
  await visit();
  await sleep(15000);
  const one = anon();
  line('visits: anonymous PSS before any visit (MiB)', start.toFixed(1));
  line('visits: anonymous PSS 15 s after one visit (MiB)', one.toFixed(1));
  const stop = peakOf(anon, 250, one);
  for (let i = 0; i < count; i++) await visit();
  const right = anon();
  await sleep(15000);
  const peak = await stop();
  const after = anon();
  line(`visits: right after ${count} more visits, over one visit (MiB)`, (right - one).toFixed(1));
  line(`visits: peak during ${count} visits, over one visit (MiB)`, (peak - one).toFixed(1));
  line(`visits: 15 s after ${count} visits, over one visit (MiB)`, (after - one).toFixed(1));
}

/**
 * Runs the named scenes on a conversation of `history`: open (and trickle, burst) in one window,
 * visits in another.
 */
export async function runScenes(scenes, history, { trickleSeconds = 60, burstCount = 200, visitCount = 10 } = {}) {
  const lastText = history.at(-1);
  console.log(`conversation scenes: ${new Date().toISOString()}, ${history.length} messages, ${scenes.join(', ')}; figures are noisy on a loaded machine`);
  if (scenes.some((s) => ['open', 'trickle', 'burst'].includes(s))) {
    await withSocial({ messages: history }, async (driver, { fake, webProcessPss }) => {
      driver.manage().setTimeouts({ script: 180000 });
      const anon = () => webProcessPss().anon / MIB;
      const clicked = Date.now();
      const ms = await openTimed(driver, lastText);
      line('open: click to the last message in view (ms)', Math.round(ms));
      await sleep(Math.max(0, 20000 - (Date.now() - clicked)));
      line('open: anonymous PSS 20 s after the click (MiB)', anon().toFixed(1));
      line('open: elements in the document', await driver.executeScript("return document.getElementsByTagName('*').length"));
      if (scenes.includes('trickle')) await trickle(driver, fake, trickleSeconds);
      if (scenes.includes('burst')) await burst(driver, fake, burstCount);
    });
  }
  if (scenes.includes('visits')) {
    await withSocial({ messages: history }, async (driver, { webProcessPss }) => {
      await visits(driver, () => webProcessPss().anon / MIB, visitCount);
    });
  }
}
