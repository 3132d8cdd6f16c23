// What the download flyout shows of a `modrinth:progress` payload.
import type { ProgressPayload } from '../records';

export interface FlyoutProgress {
  stage: string;
  current: number;
  total: number;
  message: string;
  done: boolean;
}

const DEFAULT_MESSAGE = 'Téléchargement Modrinth…';

export function flyoutProgress({ stage, current, total, message }: ProgressPayload): FlyoutProgress {
  return { stage, current, total, message: message || DEFAULT_MESSAGE, done: stage === 'done' };
}

/** Filled width in percent: at least a sliver, a fixed 12 % while no total is known. */
export function flyoutBarPercent(current: number, total: number): number {
  if (total > 0) return Math.max(4, Math.min(100, (current / total) * 100));
  return 12;
}

export function flyoutFootText(progress: FlyoutProgress, paused: boolean): string {
  if (progress.done) return 'Prêt à jouer';
  if (paused) return 'En pause';
  if (progress.stage === 'files' && progress.total > 0) return `${progress.current}/${progress.total} fichiers`;
  return 'Installation en cours…';
}

export function flyoutSubtitle(stage: string): string {
  return stage === 'minecraft' ? 'Préparation de l’instance' : 'Pellux Launcher';
}
