import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../records';
import { fileSizeText, modCountText, type ModEntry } from './contentText';
import { useLatestRequest } from './useLatestRequest';
import './content.css';

/** A small block head: its outline and its face. */
function ModHeadIcon() {
  return (
    <svg className="mod-head-icon" viewBox="0 0 24 24" width="20" height="20" aria-hidden="true" focusable="false">
      <path className="mod-pellux-outline" d="M5 3h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z" />
      <path className="mod-pellux-detail" d="M7 9h3v3H7zM14 9h3v3h-3zM10 14h4v2h2v3h-2v-2h-4v2H8v-3h2z" />
    </svg>
  );
}

/** The files of the instance's mods folder, read only. */
export function ModsCard({ instanceId }: { instanceId: string }) {
  return <Mods key={instanceId} instanceId={instanceId} />;
}

function Mods({ instanceId }: { instanceId: string }) {
  const begin = useLatestRequest();
  const [mods, setMods] = useState<ModEntry[]>([]);
  const [open, setOpen] = useState(false);
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    const current = begin();
    setError('');
    try {
      const list = await window.launcher.listInstanceMods(instanceId);
      if (current()) setMods(Array.isArray(list) ? (list as ModEntry[]) : []);
    } catch (failure) {
      if (current()) setError(errorText(failure));
    }
  }, [begin, instanceId]);

  useEffect(() => {
    void load();
  }, [load]);

  const panelId = `modlist-panel-${instanceId}`;
  return (
    <section className={open ? 'card modlist-card open' : 'card modlist-card'}>
      <button
        type="button"
        className="modlist-summary"
        aria-expanded={open}
        aria-controls={panelId}
        onClick={() => setOpen((now) => !now)}
      >
        <span className="content-summary-sign">
          <ModHeadIcon />
        </span>
        <span className="content-summary-copy">
          <span className="eyebrow">MODS</span>
          <strong>Mods installés</strong>
          <span className="content-summary-count">{modCountText(mods)}</span>
        </span>
        <span className={open ? 'resourcepack-chevron open' : 'resourcepack-chevron'} aria-hidden="true">
          ⌄
        </span>
      </button>
      {open && (
        <div className="modlist-panel" id={panelId}>
          <div className="content-panel-head">
            <p>
              Mods présents dans le dossier <code>mods</code>. Consultation uniquement.
            </p>
            <button type="button" className="secondary" onClick={() => void load()}>
              Actualiser
            </button>
          </div>
          {error && (
            <p className="resourcepack-error" role="alert">
              {error}
            </p>
          )}
          {mods.length === 0 ? (
            <p className="content-empty">Aucun mod dans cette instance.</p>
          ) : (
            <ul className="content-rows">
              {mods.map((mod) => (
                <li key={mod.fileName} className="modlist-row">
                  <span className="content-summary-sign">
                    <ModHeadIcon />
                  </span>
                  <span className="content-row-copy">
                    <strong title={mod.fileName}>{mod.name}</strong>
                    <small>
                      {mod.enabled ? 'ACTIF' : 'DÉSACTIVÉ'} · {fileSizeText(Number(mod.sizeBytes) || 0)}
                    </small>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
