// What the window benches share: waiting, and one printed line per figure with the machine's load
// beside it (figures are noisy on a loaded machine).
import { loadavg } from 'node:os';

export const MIB = 1024; // kB in a MiB, as /proc counts
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => `load ${loadavg().map((l) => l.toFixed(2)).join(' ')}`;

/** Prints one figure, its label padded to `width`. */
export const figureLine =
  (width) =>
  (what, value) =>
    console.log(`${what.padEnd(width)} ${String(value).padStart(12)}   (${load()})`);

/** Samples `read()` every `everyMs` until the answered stop is called; the stop answers the peak. */
export function peakOf(read, everyMs, from = read()) {
  let peak = from;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, read());
      await sleep(everyMs);
    }
  })();
  return async () => {
    sampling = false;
    await sampler;
    return peak;
  };
}

/**
 * A page script that keeps, from now on, the gaps between animation frames over 100 ms in
 * `window.__benchGaps`, each marked `poll` when the answer of a command whose name matches
 * `commands` (a regular expression's source) came back during it: only those are the polls' doing.
 */
export const watchFrames = (commands) => `
  const gaps = [];
  const answers = [];
  const handler = window.webkit.messageHandlers.pellux;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message) => {
    const reply = post(message);
    if (/"cmd":"${commands}"/.test(message)) {
      const mark = () => answers.push(performance.now());
      reply.then(mark, mark);
    }
    return reply;
  };
  let last = performance.now();
  const frame = (now) => {
    if (now - last > 100) {
      const start = last;
      gaps.push({ ms: Math.round(now - start), poll: answers.some((at) => at >= start - 20 && at <= now) });
    }
    last = now;
    while (answers.length && answers[0] < now - 5000) answers.shift();
    requestAnimationFrame(frame);
  };
  window.__benchGaps = gaps;
  requestAnimationFrame(frame);`;
