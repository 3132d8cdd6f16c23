import { useEffect, useState } from 'react';
import { raiseWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { useAliveRef } from '../hooks';
import {
  flyoutBarPercent,
  flyoutFootText,
  flyoutProgress,
  flyoutSubtitle,
  type FlyoutProgress,
} from './downloadProgress';

/** Follows every Modrinth download, whichever page started it, floating over the page. */
export function DownloadFlyout() {
  const alive = useAliveRef();
  const [progress, setProgress] = useState<FlyoutProgress | null>(null);
  const [visible, setVisible] = useState(false);
  const [paused, setPaused] = useState(false);

  useEffect(
    () =>
      window.launcher.onModrinthProgress((payload) => {
        const next = flyoutProgress(payload);
        if (next.done) setPaused(false);
        setProgress(next);
        setVisible(true);
        if (next.done) raiseWindowEvent(WINDOW_EVENTS.instancesChanged);
      }),
    [],
  );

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
    window.launcher.cancelModrinthDownload().then(
      () => {
        if (!alive.current) return;
        setVisible(false);
        setPaused(false);
      },
      () => {},
    );
  };

  const { done } = progress;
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
        <button type="button" className="download-flyout-close" aria-label="Fermer" onClick={() => setVisible(false)}>
          ×
        </button>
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
