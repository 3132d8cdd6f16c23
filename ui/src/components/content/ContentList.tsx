import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { errorText } from '../../records';
import { useLatestRequest } from './useLatestRequest';

/**
 * A card's list, loaded at once and on demand; only the latest request's answer counts, and a
 * failed load keeps the list and gives its text.
 */
export function useContentList<T>(fetch: () => Promise<T[]>) {
  const begin = useLatestRequest();
  const [items, setItems] = useState<T[]>([]);
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    const current = begin();
    setError('');
    try {
      const list = await fetch();
      if (current()) setItems(list);
    } catch (failure) {
      if (current()) setError(errorText(failure));
    }
  }, [begin, fetch]);

  useEffect(() => {
    void load();
  }, [load]);

  return { items, setItems, error, setError, load, begin };
}

export const SYNC_HELD_TEXT = 'Synchronisation du profil en cours : disponible une fois qu’elle est terminée.';

/** Why a card's changes wait: the instance's profile syncs, and putting its files back would undo them. */
export function SyncHeldNote({ held }: { held: boolean }) {
  if (!held) return null;
  return (
    <p className="content-sync-note" role="status">
      {SYNC_HELD_TEXT}
    </p>
  );
}

/** The button heading a card that opens and closes: sign, label, title, count and chevron. */
export function ContentSummary({
  className,
  sign,
  label,
  title,
  count,
  open,
  panelId,
  onToggle,
}: {
  className: string;
  sign: ReactNode;
  label: string;
  title: string;
  count: string;
  open: boolean;
  panelId: string;
  onToggle: () => void;
}) {
  return (
    <button type="button" className={className} aria-expanded={open} aria-controls={panelId} onClick={onToggle}>
      <span className="content-summary-sign" aria-hidden="true">
        {sign}
      </span>
      <span className="content-summary-copy">
        <span className="eyebrow">{label}</span>
        <strong>{title}</strong>
        <span className="content-summary-count">{count}</span>
      </span>
      <span className={open ? 'resourcepack-chevron open' : 'resourcepack-chevron'} aria-hidden="true">
        ⌄
      </span>
    </button>
  );
}

/** The open panel's head: what it shows, "Actualiser", and the card's error line. */
export function ContentPanelHead({
  children,
  error,
  onRefresh,
}: {
  children: ReactNode;
  error: string;
  onRefresh: () => void;
}) {
  return (
    <>
      <div className="content-panel-head">
        <p>{children}</p>
        <button type="button" className="secondary" onClick={onRefresh}>
          Actualiser
        </button>
      </div>
      {error && (
        <p className="resourcepack-error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
