import { useEffect, useRef, useState } from 'react';
import { onWindowEvent, onWindowEventText, raiseWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { useAliveRef } from '../hooks';
import { modrinthRun, stopModrinthRun } from '../modrinthRun';
import {
  flyoutBarPercent,
  flyoutFootText,
  flyoutProgress,
  flyoutSubtitle,
  type FlyoutProgress,
} from './downloadProgress';

/**
 * Follows every Modrinth download, whichever page started it, floating over the page. A download
 * ends with its "done" payload, with a stop, or with the failure of the command that runs it.
 */
export function DownloadFlyout() {
  const alive = useAliveRef();
  const [progress, setProgress] = useState<FlyoutProgress | null>(null);
  const [visible, setVisible] = useState(false);
  const [paused, setPaused] = useState(false);
  // The core's text once the followed command failed; the flyout then only shows it.
  const [failure, setFailure] = useState<string | null>(null);

  // Whether a download runs: set by its payloads, so that its command's failure, which may come
  // right after its first payload, is never missed.
  const running = useRef(false);

  useEffect(() => {
    const offProgress = window.launcher.onModrinthProgress((payload) => {
      const next = flyoutProgress(payload);
      running.current = !next.done;
      if (next.done) setPaused(false);
      setProgress(next);
      setFailure(null);
      setVisible(true);
      if (next.done) raiseWindowEvent(WINDOW_EVENTS.instancesChanged);
    });
    // Only a download still running can fail; a stopped or finished one stays as it is.
    const offFailed = onWindowEventText(WINDOW_EVENTS.modrinthFailed, (text) => {
      if (!running.current) return;
      running.current = false;
      setFailure(text);
      setPaused(false);
      setVisible(true);
    });
    // A paused download sends nothing more: a page that waits on it shows it again after "×".
    const offRunning = onWindowEvent(WINDOW_EVENTS.modrinthRunning, () => {
      if (running.current) setVisible(true);
    });
    // A stop taken from the explorer's line ends the download here as the flyout's own does.
    let wasStopping = modrinthRun.current()?.stopping ?? false;
    const offRun = modrinthRun.subscribe(() => {
      const stopping = modrinthRun.current()?.stopping ?? false;
      if (stopping && !wasStopping) {
        running.current = false;
        setVisible(false);
        setPaused(false);
      }
      wasStopping = stopping;
    });
    return () => {
      offProgress();
      offFailed();
      offRunning();
      offRun();
    };
  }, []);

  if (!visible || !progress) return null;

  const togglePause = () => {
    const next = !paused;
    window.launcher.pauseModrinthDownload(next).then(
      () => {
        if (alive.current) setPaused(next);
      },
      () => {},
    );
  };
  const stop = () => {
    void stopModrinthRun().then((taken) => {
      if (!taken) return;
      running.current = false;
      if (!alive.current) return;
      setVisible(false);
      setPaused(false);
    });
  };

  const { done } = progress;
  if (failure !== null) {
    return (
      <aside className="download-flyout failed" aria-labelledby="download-flyout-title">
        <div className="download-flyout-head">
          <span className="download-flyout-mark" aria-hidden="true">
            !
          </span>
          <div className="download-flyout-titles">
            <div id="download-flyout-title" className="download-flyout-title">
              Téléchargement Modrinth
            </div>
            <div className="download-flyout-subtitle">{flyoutSubtitle(progress.stage)}</div>
          </div>
          <CloseButton onClose={() => setVisible(false)} />
        </div>
        <div className="download-flyout-message" role="alert">
          {failure}
        </div>
      </aside>
    );
  }
  return (
    <aside
      className={done ? 'download-flyout done' : 'download-flyout'}
      aria-live="polite"
      aria-labelledby="download-flyout-title"
    >
      <div className="download-flyout-head">
        <span className="download-flyout-mark" aria-hidden="true">
          {done ? '✓' : '↓'}
        </span>
        <div className="download-flyout-titles">
          <div id="download-flyout-title" className="download-flyout-title">
            {done ? 'Installation terminée' : 'Téléchargement Modrinth'}
          </div>
          <div className="download-flyout-subtitle">{flyoutSubtitle(progress.stage)}</div>
        </div>
        <CloseButton onClose={() => setVisible(false)} />
      </div>
      <div className="download-flyout-message">{progress.message}</div>
      {!done && (
        <div
          className="download-flyout-bar"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(flyoutBarPercent(progress.current, progress.total))}
        >
          <div style={{ width: `${flyoutBarPercent(progress.current, progress.total)}%` }} />
        </div>
      )}
      <div className="download-flyout-foot">
        <span className="download-flyout-foot-text">{flyoutFootText(progress, paused)}</span>
        {!done && (
          <span className="download-flyout-actions">
            <button type="button" onClick={togglePause}>
              {paused ? '▶ Reprendre' : 'Ⅱ Pause'}
            </button>
            <button type="button" onClick={stop}>
              ■ Stop
            </button>
          </span>
        )}
      </div>
    </aside>
  );
}

function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button type="button" className="download-flyout-close" aria-label="Fermer" onClick={onClose}>
      ×
    </button>
  );
}
