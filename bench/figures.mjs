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
