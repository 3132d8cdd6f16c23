// Window bench: memory, CPU at rest and start-up of the real launcher window. Prints figures with
// the load average beside each; it asserts nothing. Run through bench/window_rest.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  APP, closedRemotes, descendants, freePort, killTree, navEntry, shellReady, withLauncher, writeFixtures,
} from '../tests/e2e/harness.mjs';
import { accountsFile, instanceFile, settingsFile } from '../tests/e2e/fixtures.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const TOURS = option('--tours', 30);
const SETTLE_S = option('--settle', 70);
const REST_S = option('--rest', 60);
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const MIB = 1024;

const FILES = {
  ...settingsFile(),
  ...instanceFile('alpha', { name: 'Alpha', updatedAt: '2026-01-03T10:00:00Z' }),
  ...accountsFile([{
    id: 'acc-1', username: 'Steve', uuid: '00000000000000000000000000000001', xuid: null, skinUrl: null,
    addedAt: '2026-01-01T10:00:00Z', lastRefreshAt: '2026-01-01T10:00:00Z', minecraftExpiresAt: 0,
  }], 'acc-1'),
};
const PAGES = ['Modpacks', 'Skins', 'Pellux Cloud', 'Skin Studio', 'Instances', 'Amis', 'Comptes', 'Paramètres', 'Accueil'];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => `load ${loadavg().map((l) => l.toFixed(2)).join(' ')}`;
const line = (what, value) => console.log(`${what.padEnd(48)} ${String(value).padStart(10)}   (${load()})`);

function stat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}
const cpuTicks = (pid) => { const s = stat(pid); return Number(s[11]) + Number(s[12]); };
// Wall-clock time (ms since the epoch) at which the process started.
function startedAt(pid) {
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptime - Number(stat(pid)[19]) / TICKS) * 1000;
}
function pssKiB(pid) {
  const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
  return m ? Number(m[1]) : NaN;
}
const comm = (pid) => { try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; } };

// The launcher below `root` (or `root` itself) and its two WebKit helpers.
function processesOf(launcher) {
  const kids = descendants(launcher);
  return {
    launcher,
    web: kids.find((p) => comm(p).startsWith('WebKitWebProc')),
    network: kids.find((p) => comm(p).startsWith('WebKitNetwork')),
  };
}
function findLauncher(root) {
  return descendants(root).find((p) => {
    try {
      return realpathSync(`/proc/${p}/exe`) === APP;
    } catch {
      return false;
    }
  });
}

function printPss(label, procs) {
  let sum = 0;
  for (const [name, pid] of Object.entries(procs)) {
    const kib = pid ? pssKiB(pid) : NaN;
    if (!Number.isNaN(kib)) sum += kib;
    line(`${label}: PSS ${name} (MiB)`, (kib / MIB).toFixed(1));
  }
  line(`${label}: PSS sum (MiB)`, (sum / MIB).toFixed(1));
}

async function plainStart() {
  const home = mkdtempSync(join(tmpdir(), 'pellux-bench-'));
  const dataHome = join(home, 'data');
  mkdirSync(dataHome);
  writeFixtures(dataHome, FILES);
  const child = spawn(APP, [], {
    env: { ...process.env, ...closedRemotes(await freePort()), HOME: home, XDG_DATA_HOME: dataHome },
    stdio: 'ignore',
  });
  try {
    await sleep(SETTLE_S * 1000);
    const procs = processesOf(child.pid);
    printPss(`plain start +${SETTLE_S} s`, procs);
    const before = Object.fromEntries(Object.entries(procs).map(([n, p]) => [n, p ? cpuTicks(p) : NaN]));
    await sleep(REST_S * 1000);
    let total = 0;
    for (const [name, pid] of Object.entries(procs)) {
      const used = pid ? (cpuTicks(pid) - before[name]) / TICKS : NaN;
      if (!Number.isNaN(used)) total += used;
      line(`rest ${REST_S} s on Home: CPU ${name} (% of a core)`, ((100 * used) / REST_S).toFixed(2));
    }
    line(`rest ${REST_S} s on Home: CPU sum (% of a core)`, ((100 * total) / REST_S).toFixed(2));
  } finally {
    killTree(child.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

async function tour(driver) {
  for (const label of PAGES) {
    await (await navEntry(driver, label)).click();
    await sleep(300);
  }
  await driver.wait(async () => driver.executeScript("return !!document.querySelector('.home-launch-panel')"), 5000, 'Home again');
}

async function throughDriver() {
  await withLauncher(async (driver) => {
    const procs = processesOf(findLauncher(process.pid));
    const start = startedAt(procs.launcher);
    await shellReady(driver);
    const t = await driver.executeScript(`
      const at = (name) => { const e = performance.getEntriesByName(name)[0]; return e ? performance.timeOrigin + e.startTime : null; };
      const paint = performance.getEntriesByType('paint');
      const first = paint.find((e) => e.name === 'first-paint') ?? paint[0];
      return { paint: first ? performance.timeOrigin + first.startTime : null, shell: at('pellux-shell-mounted'), home: at('pellux-home-rendered'),
               navigation: performance.timeOrigin };`);
    const since = (ms) => (ms === null ? 'n/a' : ((ms - start) / 1000).toFixed(3));
    line('start to page navigation (s)', since(t.navigation));
    line('start to first paint (s)', since(t.paint));
    line('start to shell mounted (s)', since(t.shell));
    line('start to Home usable (s)', since(t.home === null || t.shell === null ? null : Math.max(t.home, t.shell)));
    await tour(driver);
    await sleep(2000);
    printPss('after 1 tour', procs);
    for (let i = 1; i < TOURS; i += 1) await tour(driver);
    await sleep(2000);
    printPss(`after ${TOURS} tours`, procs);
  }, { files: FILES });
}

console.log(`window bench: ${new Date().toISOString()}, ${TOURS} tours; figures are noisy on a loaded machine`);
await plainStart();
await throughDriver();
process.exit(0);
