// The Modrinth install or addition that runs, until its command answers. It lives beside the pages,
// not in one: the pause and stop reach only the install the core started last, so while one runs
// or waits paused no other may start, also after the player left the explorer and came back; and a
// stop, from the explorer or from the download flyout, shows until that answer comes.
import { useSyncExternalStore } from 'react';

export interface ModrinthRun {
  projectId: string;
  /** What the explorer says holds it: "Ajout de … à …" or "Installation de …". */
  text: string;
  /** A stop was accepted; the command has not answered yet. */
  stopping: boolean;
}

let run: ModrinthRun | null = null;
const listeners = new Set<() => void>();

function publish(next: ModrinthRun | null) {
  run = next;
  for (const listener of [...listeners]) listener();
}

export const modrinthRun = {
  current: (): ModrinthRun | null => run,
  start(projectId: string, text: string) {
    publish({ projectId, text, stopping: false });
  },
  /** The command answered, whatever its answer. */
  end() {
    publish(null);
  },
  /** The core took a stop: the run shows it stops until its command answers. */
  markStopping() {
    if (run && !run.stopping) publish({ ...run, stopping: true });
  },
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
};

export function useModrinthRun(): ModrinthRun | null {
  return useSyncExternalStore(modrinthRun.subscribe, modrinthRun.current);
}

/** Asks the core to stop the run; a refusal changes nothing. Answers whether it was taken. */
export async function stopModrinthRun(): Promise<boolean> {
  try {
    await window.launcher.cancelModrinthDownload();
  } catch {
    return false;
  }
  modrinthRun.markStopping();
  return true;
}
