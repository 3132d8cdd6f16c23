import { useCallback, useEffect, useRef, useState } from 'react';
import { Dialog } from '../components/Dialog';
import { useAliveRef } from '../hooks';
import { errorText, type LauncherUpdateInfo } from '../records';

export const UPDATE_CHECK_DELAY_MS = 1800;
const DEFAULT_NOTES = 'Une nouvelle version de Pellux Launcher est disponible.';

/** Percentage of an update-progress payload; none for a payload without a total. */
export function updatePercent(current: number, total: number): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.floor((current / total) * 100 + 0.5));
}

interface OfferState {
  /** The offer exactly as the core gave it; it goes back unchanged. */
  offer: LauncherUpdateInfo;
  version: string;
  notes: string;
}

/** Asks once per shell life, 1.8 s after mount, whether a newer launcher exists. */
export function useUpdateOffer() {
  const alive = useAliveRef();
  const [offer, setOffer] = useState<OfferState | null>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => {
      window.launcher.checkLauncherUpdate().then(
        (answer) => {
          if (!alive.current || answer === null) return;
          setOffer({ offer: answer, version: answer.version, notes: answer.notes || DEFAULT_NOTES });
        },
        (error) => console.warn('[PELLUX] Vérification de mise à jour impossible', error),
      );
    }, UPDATE_CHECK_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [alive]);
  const dismiss = useCallback(() => setOffer(null), []);
  return { offer, dismiss };
}

export function UpdateDialog({ state, onLater }: { state: OfferState; onLater: () => void }) {
  const alive = useAliveRef();
  const [installing, setInstalling] = useState(false);
  const [percent, setPercent] = useState(0);
  const [error, setError] = useState('');
  const running = useRef(false);
  const stopProgress = useRef<(() => void) | null>(null);
  const updateButton = useRef<HTMLButtonElement>(null);

  useEffect(() => () => stopProgress.current?.(), []);

  const install = async () => {
    if (running.current) return;
    running.current = true;
    setInstalling(true);
    setError('');
    setPercent(0);
    stopProgress.current = window.launcher.onLauncherUpdateProgress((payload) => {
      const next = updatePercent(Number(payload?.current), Number(payload?.total));
      if (next !== null && alive.current) setPercent(next);
    });
    try {
      await window.launcher.installLauncherUpdate(state.offer);
      // On success the core hands over to the installer and ends the application.
    } catch (e) {
      stopProgress.current?.();
      stopProgress.current = null;
      running.current = false;
      if (!alive.current) return;
      setError(errorText(e));
      setInstalling(false);
    }
  };

  const lines = state.notes.split(/\r?\n/).filter((line) => line.trim() !== '');
  return (
    <Dialog
      labelledBy="update-title"
      onDismiss={onLater}
      dismissible={!installing}
      backdropDismisses={false}
      initialFocus={updateButton}
      className="update-modal"
    >
      <span className="update-badge">MISE À JOUR DISPONIBLE</span>
      <h2 id="update-title">Pellux Launcher {state.version}</h2>
      <p className="modal-text">Une nouvelle version du launcher est prête.</p>
      <div className="update-notes">
        {lines.map((line, i) => (
          <p key={i}>{line}</p>
        ))}
      </div>
      <div className="update-progress">
        {installing && (
          <>
            <div className="update-progress-line">
              <span>Téléchargement et installation…</span> <span>{percent}%</span>
            </div>
            <div className="update-bar">
              <div style={{ width: `${percent}%` }} />
            </div>
          </>
        )}
      </div>
      {error && (
        <p className="update-error" role="alert">
          {error}
        </p>
      )}
      <div className="modal-actions">
        <button type="button" onClick={onLater} disabled={installing}>
          Plus tard
        </button>
        <button ref={updateButton} type="button" className="primary" onClick={() => void install()} disabled={installing}>
          {installing ? 'Mise à jour…' : 'Mettre à jour'}
        </button>
      </div>
    </Dialog>
  );
}
