import { Dialog, DialogHeader } from '../components/Dialog';
import { EyeIcon } from '../components/icons';
import { ServerBadge } from './ServerList';
import type { ServerEntry } from './serverList';

interface HiddenServersDialogProps {
  /** Hidden keys in the order they were hidden. */
  hidden: readonly string[];
  /** Every known entry; hidden keys whose server is gone get no row. */
  entries: readonly ServerEntry[];
  onUnhide: (key: string) => void;
  onClose: () => void;
}

export function HiddenServersDialog({ hidden, entries, onUnhide, onClose }: HiddenServersDialogProps) {
  const byKey = new Map(entries.map((entry) => [entry.key, entry]));
  const rows = hidden.flatMap((key) => {
    const entry = byKey.get(key);
    return entry ? [entry] : [];
  });
  return (
    <Dialog labelledBy="hidden-servers-title" onDismiss={onClose} className="hidden-servers-dialog">
      <DialogHeader eyebrow="ORGANISATION" title="Serveurs masqués" titleId="hidden-servers-title" onClose={onClose} />
      <p className="modal-text">
        Les serveurs masqués restent configurés. Clique sur un serveur pour le remettre dans la barre latérale.
      </p>
      {hidden.length === 0 ? (
        <p className="modal-empty">Aucun serveur masqué.</p>
      ) : (
        <ul className="hidden-server-list">
          {rows.map((entry) => (
            <li key={entry.key}>
              <button type="button" className="hidden-server-row" onClick={() => onUnhide(entry.key)}>
                <ServerBadge entry={entry} />
                <span className="hidden-server-text">
                  <span className="hidden-server-name">{entry.name || 'Serveur'}</span>
                  <span className="hidden-server-caption">Cliquer pour réafficher</span>
                </span>
                <EyeIcon className="hidden-server-eye" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
