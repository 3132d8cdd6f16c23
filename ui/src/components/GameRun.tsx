// The progress block and the game console of the pages that install and start games.
import { useEffect, useRef } from 'react';
import type { ProgressPayload } from '../records';
import { StableLabel } from './StableLabel';

/** The game output kept on a page: the tail, so a long session cannot grow it without bound. */
export const CONSOLE_LIMIT = 12000;

export function progressPercent(progress: ProgressPayload | null): number {
  if (!progress || !progress.total) return 0;
  return Math.round((progress.current / progress.total) * 100);
}

/**
 * The last payload's message, percentage and bar. Shown while a run is busy; before its first
 * payload the block keeps its place, empty, so nothing below it moves when one arrives.
 */
export function LaunchProgress({ progress, className }: { progress: ProgressPayload | null; className?: string }) {
  const classes = ['launch-progress', className, progress ? null : 'launch-progress-pending'].filter(Boolean).join(' ');
  const percent = progressPercent(progress);
  return (
    <div className={classes} aria-hidden={progress ? undefined : true}>
      <div className="launch-progress-head">
        <span>{progress?.message ?? '\u00a0'}</span>
        {progress && <strong>{percent}%</strong>}
      </div>
      <div
        className="launch-progress-bar"
        role={progress ? 'progressbar' : undefined}
        aria-valuemin={progress ? 0 : undefined}
        aria-valuenow={progress?.current}
        aria-valuemax={progress ? Math.max(1, progress.total) : undefined}
      >
        <div style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

/** "LOGS MINECRAFT" with the game output, kept scrolled to its end; nothing while empty. */
export function GameConsole({ text, onClear }: { text: string; onClear: () => void }) {
  const box = useRef<HTMLPreElement>(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [text]);
  if (!text) return null;
  return (
    <section className="card console-card" aria-label="LOGS MINECRAFT">
      <div className="console-head">
        <span>LOGS MINECRAFT</span>
        <button type="button" onClick={onClear}>
          Effacer
        </button>
      </div>
      <pre ref={box} tabIndex={0}>
        {text}
      </pre>
    </section>
  );
}

const PLAY_LABEL = 'JOUER';
const PLAY_BUSY = 'PRÉPARATION…';

/** The profile pages' play button; its box keeps the size of the longer text while busy. */
export function PlayButton({ busy, onPlay }: { busy: boolean; onPlay: () => void }) {
  return (
    <button type="button" className="play-button compact" disabled={busy} onClick={onPlay}>
      <span className="play-triangle" aria-hidden="true">
        ▶
      </span>
      <StableLabel text={busy ? PLAY_BUSY : PLAY_LABEL} longest={[PLAY_LABEL, PLAY_BUSY]} />
    </button>
  );
}
