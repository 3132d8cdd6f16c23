// A small harness: each test gets its own WebKitWebDriver, its own launcher process and fresh
// HOME / XDG_DATA_HOME folders; every process it started is stopped by pid afterwards.
import { Builder, By, Capabilities, until } from 'selenium-webdriver';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, mkdirSync, createWriteStream, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import net from 'node:net';
import { isDeepStrictEqual } from 'node:util';

export const APP = process.env.PELLUX_E2E_APP;

export function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// A local port that nothing listens on once this answers.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Every process below `pid`, deepest first (read from /proc, no names involved).
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      walk(c);
      out.push(c);
    }
  };
  walk(pid);
  return out;
}

/** Proportional set size in kB of the launcher's web process below the driver `pid`. */
function webProcessPss(pid) {
  const web = descendants(pid).filter((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  if (web.length !== 1) throw new Error(`expected one web process, found ${web.length}`);
  const rollup = readFileSync(`/proc/${web[0]}/smaps_rollup`, 'utf8');
  return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
}

export function killTree(pid) {
  for (const p of [...descendants(pid), pid]) {
    try {
      process.kill(p, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
}

const live = new Set();
/** Fixture programs a flow starts are stopped too when the run is interrupted. */
export const trackProcess = (pid) => live.add(pid);
export const untrackProcess = (pid) => live.delete(pid);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const pid of live) killTree(pid);
    process.exit(1);
  });
}

/**
 * Starts a fixture program of PELLUX_E2E_TOOLS (pellux-fixture-server, pellux-social-fake), waits
 * for the `lines` ports it prints, and stops it by pid after `body`.
 */
export async function withTool(program, args, lines, body) {
  const child = spawn(join(process.env.PELLUX_E2E_TOOLS, program), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  if (child.pid) trackProcess(child.pid);
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    const ports = await new Promise((resolve, reject) => {
      child.stdout.on('data', (d) => {
        out += d;
        const got = out.split('\n');
        if (got.length > lines) resolve(got.slice(0, lines).map(Number));
      });
      child.once('exit', (code) => reject(new Error(`${program} exited (${code}): ${err}`)));
      child.once('error', reject);
    });
    return await body(ports);
  } finally {
    if (child.exitCode === null && child.pid) child.kill('SIGTERM');
    if (child.pid) await exited;
    untrackProcess(child.pid);
  }
}

async function waitForDriver(port, driverProcess) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver exited (${driverProcess.exitCode})`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // Not listening yet.
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('WebKitWebDriver did not start');
}

/** The first command may run before the application script: wait until it installed the bridge. */
export async function waitForBridge(driver) {
  await driver.wait(async () => driver.executeScript('return !!window.launcher'), 10000, 'window.launcher installed');
}

// Every remote base address the core can be pointed at. Flows never wait on the network: each one
// goes to a local port that nothing listens on, so a request fails at once.
const REMOTE_BASE_VARIABLES = [
  'PELLUX_SERVICES_URL',
  'PELLUX_SOCIAL_URL',
  'PELLUX_MODRINTH_URL',
  'PELLUX_MOJANG_META_URL',
  'PELLUX_MOJANG_LAUNCHER_META_URL',
  'PELLUX_MOJANG_ASSETS_URL',
  'PELLUX_FABRIC_META_URL',
  'PELLUX_QUILT_META_URL',
  'PELLUX_FORGE_MAVEN_URL',
  'PELLUX_NEOFORGE_MAVEN_URL',
  'PELLUX_MICROSOFT_LOGIN_URL',
  'PELLUX_XBOX_USER_AUTH_URL',
  'PELLUX_XSTS_URL',
  'PELLUX_MINECRAFT_SERVICES_URL',
  'PELLUX_SKINS_API',
  'PELLUX_HEAD_AVATAR_URL',
];

export function closedRemotes(port) {
  return Object.fromEntries(REMOTE_BASE_VARIABLES.map((name) => [name, `http://127.0.0.1:${port}`]));
}

/** Writes fixture files below the data home: `{ 'PelluxLauncher/settings.json': object, text or bytes }`. */
export function writeFixtures(dataHome, files) {
  for (const [relative, content] of Object.entries(files)) {
    const path = join(dataHome, relative);
    mkdirSync(dirname(path), { recursive: true });
    const raw = typeof content === 'string' || Buffer.isBuffer(content);
    writeFileSync(path, raw ? content : `${JSON.stringify(content, null, 2)}\n`);
  }
}

async function startSession(port) {
  const caps = new Capabilities({
    browserName: 'pellux',
    'webkitgtk:browserOptions': { binary: APP, args: ['--automation'] },
  });
  const driver = await withTimeout(
    new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build(),
    20000,
    'new WebDriver session',
  );
  await driver.manage().setTimeouts({ script: 10000, pageLoad: 10000 });
  await waitForBridge(driver);
  return driver;
}

/**
 * Runs `body(driver, ctx)` against a fresh launcher started with --automation.
 * `reducedMotion`: the desktop asks for reduced motion (GTK animations off).
 * `files`: fixture files written below the data home before the launcher starts.
 * `env`: variables for the launcher over the closed remote addresses (a local fake's address).
 * `ctx.restart()` ends the launcher and starts it again on the same home; it answers the new driver.
 * `ctx.webProcessPss()` answers the web process's proportional set size in kB.
 */
export async function withLauncher(body, { reducedMotion = false, files = {}, env = {} } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'pellux-e2e-'));
  const dataHome = join(home, 'data');
  mkdirSync(dataHome);
  writeFixtures(dataHome, files);
  if (reducedMotion) {
    mkdirSync(join(home, '.config', 'gtk-3.0'), { recursive: true });
    writeFileSync(join(home, '.config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
  }
  const port = await freePort();
  const closedPort = await freePort();
  const log = createWriteStream(join(home, 'driver.log'));
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...closedRemotes(closedPort), ...env, HOME: home, XDG_DATA_HOME: dataHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driverProcess.stdout.pipe(log);
  driverProcess.stderr.pipe(log);
  live.add(driverProcess.pid);
  let driver;
  const restart = async () => {
    const ending = driver;
    driver = undefined;
    // The driver ends the launcher even when the window is already gone and it answers an error.
    await withTimeout(ending.quit(), 5000, 'end of session').catch(() => {});
    driver = await startSession(port);
    return driver;
  };
  try {
    await waitForDriver(port, driverProcess);
    driver = await startSession(port);
    return await body(driver, { home, dataHome, restart, webProcessPss: () => webProcessPss(driverProcess.pid) });
  } catch (error) {
    try {
      error.message += `\n--- driver and launcher output ---\n${readFileSync(join(home, 'driver.log'), 'utf8').slice(-3000)}`;
    } catch {
      // No log to show.
    }
    throw error;
  } finally {
    if (driver) await withTimeout(driver.quit(), 5000, 'end of session').catch(() => {});
    killTree(driverProcess.pid);
    live.delete(driverProcess.pid);
    log.end();
    rmSync(home, { recursive: true, force: true });
  }
}

/** A command through the message handler itself, without the bridge: `{ ok }` or `{ err }`. */
export async function rawCommand(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.pellux.postMessage(JSON.stringify({ cmd: arguments[0], args: arguments[1] }))
       .then((text) => done(JSON.parse(text)), (e) => done({ thrown: String(e) }));`,
    cmd,
    args,
  );
}

/** Sends a core event to the page (automation only). */
export async function emitEvent(driver, event, payload) {
  const reply = await rawCommand(driver, '__test_emit', { event, payload });
  if (!reply || 'err' in reply || 'thrown' in reply) throw new Error(`__test_emit ${event}: ${JSON.stringify(reply)}`);
}

const tests = [];
export function test(name, body) {
  tests.push({ name, body });
}

/** Runs the registered tests; PELLUX_E2E_ONLY keeps those whose name holds that text. */
export async function run() {
  let passed = 0;
  let failed = 0;
  const only = process.env.PELLUX_E2E_ONLY;
  for (const { name, body } of tests.filter((t) => !only || t.name.includes(only))) {
    const started = Date.now();
    try {
      await withTimeout(body(), 60000, name);
      passed += 1;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name} (${Date.now() - started} ms)\n     ${String(error?.stack ?? error).replace(/\n/g, '\n     ')}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// Deep equality; the key order of objects does not count (WebDriver does not keep it).
export function assertEqual(actual, expected, what) {
  if (!isDeepStrictEqual(actual, expected)) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// Waits until nothing matches. WebKit's driver may fail a lookup with a stale handle when the
// element leaves the page during it: that counts as "not gone yet".
export async function waitGone(driver, locator, what, ms = 5000) {
  await driver.wait(async () => {
    try {
      return (await driver.findElements(locator)).length === 0;
    } catch (e) {
      if (e && e.name === 'StaleElementReferenceError') return false;
      throw e;
    }
  }, ms, what);
}

// An error text without what changes from one try to the next: libcurl names how long a refused
// connection took ("after 0 ms", "after 2 ms").
export function steadyText(text) {
  return String(text).replace(/after \d+ ms/g, 'after N ms');
}

// The element's text as the DOM has it. WebDriver's getText answers "" for an element still
// fading in (opacity 0 counts as hidden), so text checks read the DOM instead.
export async function domText(driver, element) {
  const text = await driver.executeScript('return arguments[0].textContent', element);
  return String(text ?? '').replace(/\s+/g, ' ').trim();
}

// Waits until the element's DOM text equals `expected`; the failure names what was last seen.
export async function waitText(driver, element, expected, what, ms = 5000) {
  let seen = '';
  try {
    await driver.wait(async () => (seen = await domText(driver, element)) === expected, ms);
  } catch {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(seen)}`);
  }
}

// Page helpers shared by the flows.

/** A text as an XPath string literal. */
export const xpathText = (text) => JSON.stringify(text);

/** Waits until the splash has left the page. */
export async function shellReady(driver) {
  await driver.wait(async () => driver.executeScript("return !document.getElementById('pellux-preboot')"), 5000, 'the splash left');
}

/** The sidebar entry with that label, once it is there. */
export const navEntry = (driver, label) =>
  driver.wait(
    until.elementLocated(By.xpath(`//button[contains(@class,"nav-item")][.//span[normalize-space(.)=${xpathText(label)}]]`)),
    5000,
  );

/** The element's rendered text (innerText), read from the DOM. */
export const innerText = (driver, element) => driver.executeScript('return arguments[0].innerText', element);

/** Resizes the window and waits until the page sees the new viewport. */
export async function setViewport(driver, width, height) {
  await driver.manage().window().setRect({ width, height });
  await driver.wait(
    async () => driver.executeScript('return innerWidth === arguments[0] && innerHeight === arguments[1]', width, height),
    5000,
    `a ${width}×${height} viewport`,
  );
}

/**
 * Every element that scrolls sideways or has been scrolled so (a clipped box moved by focus):
 * its class and by how many pixels.
 */
export const sidewaysScroll = (driver) =>
  driver.executeScript(`
    const out = [];
    for (const e of [document.scrollingElement, ...document.querySelectorAll('body *')]) {
      const scrolls = e === document.scrollingElement || /auto|scroll/.test(getComputedStyle(e).overflowX);
      const extra = scrolls ? e.scrollWidth - e.clientWidth : 0;
      if (extra > 0 || e.scrollLeft !== 0) out.push([String(e.className || e.tagName), Math.max(extra, e.scrollLeft)]);
    }
    return out;
  `);
