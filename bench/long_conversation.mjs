// Long-conversation bench: the real window with one friend's conversation of N messages open while
// the page polls. Prints the time to draw it, the pauses of the page's main thread (gaps between
// animation frames over 100 ms; nothing but the polls runs meanwhile) and the web process's memory
// (PSS and its anonymous part from /proc) after opening, every sample and after leaving the page. Asserts
// nothing. Run through bench/long_conversation.
import { navEntry } from '../tests/e2e/harness.mjs';
import { SHARE_MARKER, openConversation, withSocial } from '../tests/e2e/social.mjs';
import { runScenes } from './conversation_scenes.mjs';
import { MIB, figureLine, sleep, watchFrames } from './figures.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const MESSAGES = option('--messages', 10000);
const MINUTES = option('--minutes', 5);
const SAMPLE_S = option('--sample', 30);
// One message in K is an instance share (0: text only).
const SHARE_EVERY = option('--share-every', 0);
const line = figureLine(52);

const share = { type: 'instance', name: 'Survie', minecraftVersion: '1.21.1', loader: 'fabric', loaderVersion: '0.16.5', description: 'Notre monde' };
const history = Array.from({ length: MESSAGES }, (_, i) =>
  SHARE_EVERY > 0 && i % SHARE_EVERY === SHARE_EVERY - 1 ? SHARE_MARKER + JSON.stringify(share) : `Message ${i + 1} de Bob`,
);

// Scenes of arrivals, opening and visits (conversation_scenes.mjs) run instead of the polling run.
const scenesAt = args.indexOf('--scenes');
if (scenesAt >= 0) {
  await runScenes(args[scenesAt + 1].split(','), history, { trickleSeconds: option('--trickle-seconds', 60), burstCount: option('--burst', 200) });
  process.exit(0);
}

// The main thread's pauses while the polls (friends or messages) answer.
const WATCH_FRAMES = watchFrames('social_(friends|messages)');
// The gaps since the last sample, and how many elements and performance entries the page holds.
const TAKE_SAMPLE = `return { gaps: window.__benchGaps.splice(0), elements: document.getElementsByTagName('*').length,
  entries: performance.getEntries().length }`;

console.log(
  `long conversation bench: ${new Date().toISOString()}, ${MESSAGES} messages` +
    `${SHARE_EVERY ? `, one share in ${SHARE_EVERY}` : ''}, ${MINUTES} min of polling; figures are noisy on a loaded machine`,
);
await withSocial({ messages: history }, async (driver, { fake, webProcessPss }) => {
  driver.manage().setTimeouts({ script: 120000 });
  const memory = () => {
    const { total, anon } = webProcessPss();
    return { pss: total / MIB, anon: anon / MIB };
  };
  const started = Date.now();
  await openConversation(driver, 'Bob');
  // The windowed list keeps only the rows near the view: the conversation is drawn once its last
  // message is.
  const lastText = history.at(-1);
  await driver.wait(
    async () =>
      (await driver.executeScript(
        "const rows = document.querySelectorAll('.social-messages .social-message-row'); return rows.length ? rows[rows.length - 1].textContent : ''",
      )).includes(lastText),
    300000,
    'the last message',
  );
  line('conversation drawn after (s)', ((Date.now() - started) / 1000).toFixed(1));
  await sleep(5000);
  const opened = memory();
  line('after opening: web process PSS (MiB)', opened.pss.toFixed(1));
  line('after opening: web process anonymous PSS (MiB)', opened.anon.toFixed(1));
  const requestsSoFar = async () => (await fake.state()).requests.length;
  const requestsBefore = await requestsSoFar();
  await driver.executeScript(WATCH_FRAMES);
  let peak = opened;
  let longest = 0;
  let pauses = 0;
  let pollPauses = 0;
  let longestPoll = 0;
  const end = Date.now() + MINUTES * 60000;
  while (Date.now() < end) {
    await sleep(Math.min(SAMPLE_S * 1000, end - Date.now()));
    const { gaps, elements, entries } = await driver.executeScript(TAKE_SAMPLE);
    const ms = gaps.map((g) => g.ms);
    const byPolls = gaps.filter((g) => g.poll).map((g) => g.ms);
    pauses += gaps.length;
    pollPauses += byPolls.length;
    longest = Math.max(longest, ...ms);
    longestPoll = Math.max(longestPoll, ...byPolls);
    const now = memory();
    peak = { pss: Math.max(peak.pss, now.pss), anon: Math.max(peak.anon, now.anon) };
    const at = `+${Math.round((Date.now() - (end - MINUTES * 60000)) / 1000)} s`;
    line(
      `${at}: PSS, anonymous (MiB); gaps > 100 ms, by polls (longest); elements; entries`,
      `${now.pss.toFixed(0)} ${now.anon.toFixed(0)}; ${gaps.length}, ${byPolls.length} (${Math.round(Math.max(0, ...ms))} ms); ${elements}; ${entries}`,
    );
  }
  const last = memory();
  // What the page asked of the social service meanwhile: polls, and anything else (avatars
  // fetched again, event streams opened again) would show here.
  const asked = {};
  for (const r of (await fake.state()).requests.slice(requestsBefore)) {
    const what = r.action ? `action ${r.action}` : `${r.method} ${r.path}`;
    asked[what] = (asked[what] ?? 0) + 1;
  }
  for (const [what, count] of Object.entries(asked).sort()) line(`requests during the run: ${what}`, count);
  line('frame gaps over 100 ms during the run', pauses);
  line('  of them while a poll answered', pollPauses);
  line('longest frame gap (ms)', Math.round(longest));
  line('longest frame gap while a poll answered (ms)', Math.round(longestPoll));
  line('end of polling: PSS growth since opening (MiB)', (last.pss - opened.pss).toFixed(1));
  line('end of polling: anonymous PSS growth since opening (MiB)', (last.anon - opened.anon).toFixed(1));
  line('peak PSS growth since opening (MiB)', (peak.pss - opened.pss).toFixed(1));
  await (await navEntry(driver, 'Accueil')).click();
  await sleep(15000);
  const left = memory();
  line('15 s after leaving the page: PSS (MiB)', left.pss.toFixed(1));
  line('15 s after leaving the page: anonymous PSS (MiB)', left.anon.toFixed(1));
});
process.exit(0);
