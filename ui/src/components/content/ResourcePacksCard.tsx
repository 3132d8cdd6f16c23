import { useCallback, useEffect, useState } from 'react';
import { useAliveRef } from '../../hooks';
import { errorText } from '../../records';
import {
  enabledPackNames,
  movedPriority,
  packCountText,
  packPriority,
  toggledPriority,
  withPriority,
  type ResourcePackEntry,
} from './contentText';
import { useLatestRequest } from './useLatestRequest';
import './content.css';

function packList(value: unknown): ResourcePackEntry[] {
  return Array.isArray(value) ? (value as ResourcePackEntry[]) : [];
}

/** The packs of the instance's resourcepacks folder: switched on and off, and their priority. */
export function ResourcePacksCard({ instanceId }: { instanceId: string }) {
  return <ResourcePacks key={instanceId} instanceId={instanceId} />;
}

function ResourcePacks({ instanceId }: { instanceId: string }) {
  const alive = useAliveRef();
  const begin = useLatestRequest();
  const [packs, setPacks] = useState<ResourcePackEntry[]>([]);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    const current = begin();
    setError('');
    try {
      const list = packList(await window.launcher.listInstanceResourcepacks(instanceId));
      if (current()) setPacks(list);
    } catch (failure) {
      if (current()) setError(errorText(failure));
    }
  }, [begin, instanceId]);

  useEffect(() => {
    void load();
  }, [load]);

  const send = async (priority: string[]) => {
    const fallback = packs;
    setPacks(withPriority(packs, priority));
    setBusy(true);
    setError('');
    const current = begin();
    try {
      const list = packList(await window.launcher.setInstanceResourcepacks(instanceId, priority));
      if (current()) setPacks(list);
    } catch (failure) {
      if (current()) {
        setPacks(fallback);
        setError(errorText(failure));
      }
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const priority = enabledPackNames(packs);
  const enabledCount = priority.length;
  const panelId = `resourcepack-panel-${instanceId}`;

  return (
    <section className={open ? 'card resourcepack-card open' : 'card resourcepack-card'}>
      <button
        type="button"
        className="resourcepack-summary"
        aria-expanded={open}
        aria-controls={panelId}
        onClick={() => setOpen((now) => !now)}
      >
        <span className="content-summary-sign" aria-hidden="true">
          ▦
        </span>
        <span className="content-summary-copy">
          <span className="eyebrow">RESOURCE PACKS</span>
          <strong>Packs de ressources</strong>
          <span className="content-summary-count">{packCountText(packs)}</span>
        </span>
        <span className={open ? 'resourcepack-chevron open' : 'resourcepack-chevron'} aria-hidden="true">
          ⌄
        </span>
      </button>
      {open && (
        <div className="resourcepack-panel" id={panelId}>
          <div className="content-panel-head">
            <p>
              Packs présents dans le dossier <code>resourcepacks</code>. Active-les et règle leur priorité ici.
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
          {packs.length === 0 ? (
            <p className="content-empty">Aucun resource pack dans cette instance.</p>
          ) : (
            <ul className="content-rows">
              {packs.map((pack) => (
                <li key={pack.name} className={pack.enabled ? 'resourcepack-row enabled' : 'resourcepack-row'}>
                  <span className="resourcepack-icon">
                    {pack.iconDataUrl ? <img src={pack.iconDataUrl} alt="" /> : 'RP'}
                  </span>
                  <span className="content-row-copy">
                    <strong title={pack.name}>{pack.name}</strong>
                    <small>{pack.enabled ? `ACTIF · PRIORITÉ ${packPriority(pack)}` : 'DÉSACTIVÉ'}</small>
                  </span>
                  {pack.enabled && (
                    <>
                      <button
                        type="button"
                        className="secondary rp-arrow"
                        aria-label={`Monter ${pack.name}`}
                        disabled={busy || (pack.order ?? 0) === 0}
                        onClick={() => {
                          const moved = movedPriority(priority, pack.name, -1);
                          if (moved) void send(moved);
                        }}
                      >
                        ↑
                      </button>
                      <button
                        type="button"
                        className="secondary rp-arrow"
                        aria-label={`Descendre ${pack.name}`}
                        disabled={busy || (pack.order ?? 0) === enabledCount - 1}
                        onClick={() => {
                          const moved = movedPriority(priority, pack.name, 1);
                          if (moved) void send(moved);
                        }}
                      >
                        ↓
                      </button>
                    </>
                  )}
                  <button
                    type="button"
                    className={pack.enabled ? 'secondary rp-toggle' : 'primary rp-toggle'}
                    aria-label={`${pack.enabled ? 'Désactiver' : 'Activer'} ${pack.name}`}
                    disabled={busy}
                    onClick={() => void send(toggledPriority(priority, pack.name))}
                  >
                    {pack.enabled ? 'Désactiver' : 'Activer'}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
