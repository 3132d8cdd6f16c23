import { useCallback, useEffect, useRef, useState } from 'react';
import { useAliveRef } from '../../hooks';
import { errorText } from '../../records';
import { Dialog } from '../Dialog';
import type { ScreenshotEntry } from './contentText';
import { useLatestRequest } from './useLatestRequest';
import './content.css';

/** The instance's screenshots gallery, with an enlarged view and deletion. */
export function ScreenshotsCard({ instanceId }: { instanceId: string }) {
  return <Screenshots key={instanceId} instanceId={instanceId} />;
}

function Screenshots({ instanceId }: { instanceId: string }) {
  const alive = useAliveRef();
  const begin = useLatestRequest();
  const [shots, setShots] = useState<ScreenshotEntry[]>([]);
  const [shown, setShown] = useState<ScreenshotEntry | null>(null);
  const refresh = useRef<HTMLButtonElement>(null);
  const close = useRef<HTMLButtonElement>(null);

  const load = useCallback(async () => {
    const current = begin();
    try {
      const list = await window.launcher.listInstanceScreenshots(instanceId);
      if (current()) setShots(list);
    } catch {
      if (current()) setShots([]);
    }
  }, [begin, instanceId]);

  useEffect(() => {
    void load();
  }, [load]);

  const remove = async (shot: ScreenshotEntry) => {
    if (!window.confirm(`Supprimer ${shot.name} ?`)) return;
    try {
      await window.launcher.deleteInstanceScreenshot(instanceId, shot.name);
    } catch (failure) {
      if (alive.current) window.alert(errorText(failure));
      return;
    }
    if (!alive.current) return;
    setShown((now) => (now?.name === shot.name ? null : now));
    // The tile that opened the view is gone: keep the focus in the card.
    refresh.current?.focus();
    await load();
  };

  return (
    <section className="card screenshot-card" aria-labelledby={`screenshot-title-${instanceId}`}>
      <div className="screenshot-head">
        <div>
          <div className="eyebrow">SCREENSHOTS</div>
          <h2 id={`screenshot-title-${instanceId}`}>Galerie Minecraft</h2>
        </div>
        <button ref={refresh} type="button" className="secondary" onClick={() => void load()}>
          Actualiser
        </button>
      </div>
      {shots.length === 0 ? (
        <p className="screenshot-empty">Aucun screenshot dans cette instance.</p>
      ) : (
        <div className="screenshot-grid">
          {shots.map((shot) => (
            <button key={shot.name} type="button" className="screenshot-tile" onClick={() => setShown(shot)}>
              <img src={shot.dataUrl} alt="" />
              <span>{shot.name}</span>
            </button>
          ))}
        </div>
      )}
      {shown && (
        <Dialog
          labelledBy={`screenshot-shown-${instanceId}`}
          className="screenshot-lightbox-frame"
          backdropClassName="screenshot-lightbox"
          initialFocus={close}
          onDismiss={() => setShown(null)}
        >
          <img className="screenshot-lightbox-image" src={shown.dataUrl} alt={shown.name} />
          <div className="screenshot-lightbox-footer">
            <strong id={`screenshot-shown-${instanceId}`}>{shown.name}</strong>
            <button type="button" className="danger" onClick={() => void remove(shown)}>
              Supprimer
            </button>
            <button ref={close} type="button" onClick={() => setShown(null)}>
              Fermer
            </button>
          </div>
        </Dialog>
      )}
    </section>
  );
}
