import { useCallback, useState } from 'react';
import { ContentPanelHead, ContentSummary, useContentList } from './ContentList';
import { fileSizeText, modCountText, type ModEntry } from './contentText';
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
  const fetch = useCallback(() => window.launcher.listInstanceMods(instanceId), [instanceId]);
  const { items: mods, error, load } = useContentList<ModEntry>(fetch);
  const [open, setOpen] = useState(false);
  const panelId = `modlist-panel-${instanceId}`;

  return (
    <section className={open ? 'card modlist-card open' : 'card modlist-card'}>
      <ContentSummary
        className="modlist-summary"
        sign={<ModHeadIcon />}
        label="MODS"
        title="Mods installés"
        count={modCountText(mods)}
        open={open}
        panelId={panelId}
        onToggle={() => setOpen((now) => !now)}
      />
      {open && (
        <div className="modlist-panel" id={panelId}>
          <ContentPanelHead error={error} onRefresh={() => void load()}>
            Mods présents dans le dossier <code>mods</code>. Consultation uniquement.
          </ContentPanelHead>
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
