import { useCallback, useEffect, useRef, useState } from 'react';
import { useAliveRef, useSingleRun } from '../../hooks';
import { errorText } from '../../records';
import {
  enabledPackNames,
  movedPriority,
  packCountText,
  packRank,
  toggledPriority,
  withPriority,
  type ResourcePackEntry,
} from './contentText';
import { ContentPanelHead, ContentSummary, SyncHeldNote, useContentList } from './ContentList';
import './content.css';

interface ResourcePacksCardProps {
  instanceId: string;
  /** The instance's profile syncs: no change is sent until it ends. */
  syncing?: boolean;
}

/** The packs of the instance's resourcepacks folder: switched on and off, and their priority. */
export function ResourcePacksCard(props: ResourcePacksCardProps) {
  return <ResourcePacks key={props.instanceId} {...props} />;
}

function ResourcePacks({ instanceId, syncing = false }: ResourcePacksCardProps) {
  const alive = useAliveRef();
  const once = useSingleRun();
  const fetch = useCallback(() => window.launcher.listInstanceResourcepacks(instanceId), [instanceId]);
  const { items: packs, setItems: setPacks, error, setError, load, begin } = useContentList<ResourcePackEntry>(fetch);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const locked = busy || syncing;

  // What the sync left is shown once it ends.
  const wasSyncing = useRef(syncing);
  useEffect(() => {
    if (wasSyncing.current && !syncing) void load();
    wasSyncing.current = syncing;
  }, [syncing, load]);

  // One change at a time, as the buttons are disabled: a second press would undo or repeat the first.
  const send = (priority: string[]) =>
    once('send', async () => {
      if (syncing) return;
      const fallback = packs;
      setPacks(withPriority(packs, priority));
      setBusy(true);
      setError('');
      const current = begin();
      try {
        const list = await window.launcher.setInstanceResourcepacks(instanceId, priority);
        if (current()) setPacks(list);
      } catch (failure) {
        if (current()) {
          setPacks(fallback);
          setError(errorText(failure));
        }
      } finally {
        if (alive.current) setBusy(false);
      }
    });

  const priority = enabledPackNames(packs);
  const enabledCount = priority.length;
  const panelId = `resourcepack-panel-${instanceId}`;

  return (
    <section className={open ? 'card resourcepack-card open' : 'card resourcepack-card'}>
      <ContentSummary
        className="resourcepack-summary"
        sign="▦"
        label="RESOURCE PACKS"
        title="Packs de ressources"
        count={packCountText(packs)}
        open={open}
        panelId={panelId}
        onToggle={() => setOpen((now) => !now)}
      />
      {open && (
        <div className="resourcepack-panel" id={panelId}>
          <ContentPanelHead error={error} onRefresh={() => void load()}>
            Packs présents dans le dossier <code>resourcepacks</code>. Active-les et règle leur priorité ici.
          </ContentPanelHead>
          <SyncHeldNote held={syncing} />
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
                    <small>{pack.enabled ? `ACTIF · PRIORITÉ ${packRank(priority, pack.name)}` : 'DÉSACTIVÉ'}</small>
                  </span>
                  {pack.enabled && (
                    <>
                      <button
                        type="button"
                        className="secondary rp-arrow"
                        aria-label={`Monter ${pack.name}`}
                        disabled={locked || packRank(priority, pack.name) === 1}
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
                        disabled={locked || packRank(priority, pack.name) === enabledCount}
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
                    disabled={locked}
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
