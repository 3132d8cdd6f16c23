// The maker's server catalog as the shell keeps it: the last good copy from local storage first,
// then one fetch at a time, and the live status of every catalog server on its own timer.
import { useCallback, useEffect, useRef, useState } from 'react';
import { keepIfSame, useAliveRef, useLatest } from '../hooks';
import { errorText, statusCounts, type LiveStatusMap, type ServerProfile } from '../records';
import { catalogEntries, readStoredCatalog, removeStored, STORAGE_KEYS, writeStored } from '../storage';
import { catalogSignature } from './serverList';

export const CATALOG_INTERVAL_MS = 10000;
export const LIVE_STATUS_INTERVAL_MS = 10000;

/** The `servers` of a catalog answer (the catalog command's and the access-key command's). */
export function catalogServers(answer: unknown): ServerProfile[] {
  const servers = (answer as { servers?: unknown } | null)?.servers;
  return Array.isArray(servers) ? catalogEntries(servers) : [];
}

export function useServerCatalog(onCatalogApplied: (catalog: ServerProfile[]) => void) {
  const alive = useAliveRef();
  const [catalog, setCatalog] = useState<ServerProfile[]>(readStoredCatalog);
  const [catalogError, setCatalogError] = useState('');
  const [liveStatus, setLiveStatus] = useState<LiveStatusMap>({});
  const catalogRef = useRef(catalog);
  const fetching = useRef(false);
  const applied = useLatest(onCatalogApplied);

  const applyCatalog = useCallback(
    (list: ServerProfile[]) => {
      catalogRef.current = list;
      setCatalog((shown) => keepIfSame(shown, list));
      const ids = new Set(list.map((p) => p.id));
      setLiveStatus((map) => keepIfSame(map, Object.fromEntries(Object.entries(map).filter(([id]) => ids.has(id)))));
      if (list.length > 0) writeStored(STORAGE_KEYS.lastGoodCatalog, JSON.stringify(list));
      else removeStored(STORAGE_KEYS.lastGoodCatalog);
      applied.current(list);
    },
    [applied],
  );

  const refreshLiveStatus = useCallback(
    async (list: ServerProfile[] = catalogRef.current) => {
      if (list.length === 0) return;
      const answers = await Promise.all(
        list.map((profile) =>
          window.launcher.getServerLiveStatus(profile.id).then(
            (status) => [profile.id, statusCounts(status)] as const,
            (error: unknown) => {
              console.warn(`[PELLUX] Statut ${profile.id} indisponible`, error);
              return null;
            },
          ),
        ),
      );
      if (!alive.current) return;
      setLiveStatus((map) => {
        const next = { ...map };
        for (const answer of answers) if (answer) next[answer[0]] = answer[1];
        return keepIfSame(map, next);
      });
    },
    [alive],
  );

  /** One fetch at a time: while one runs, this returns null at once without asking the core. */
  const fetchCatalog = useCallback(async (): Promise<ServerProfile[] | null> => {
    if (fetching.current) return null;
    fetching.current = true;
    try {
      const answer = await window.launcher.getServerCatalog(true);
      if (!alive.current) return null;
      const list = catalogServers(answer);
      applyCatalog(list);
      setCatalogError('');
      return list;
    } catch (error) {
      if (!alive.current) return null;
      const text = errorText(error);
      setCatalogError(text);
      console.error('[PELLUX] Catalogue:', text);
      return null;
    } finally {
      fetching.current = false;
    }
  }, [alive, applyCatalog]);

  const catalogTick = useCallback(async () => {
    const list = await fetchCatalog();
    if (list) await refreshLiveStatus(list);
  }, [fetchCatalog, refreshLiveStatus]);

  // Live status of the current catalog: at once, then on a timer that only a new signature restarts.
  const signature = catalogSignature(catalog);
  const hasCatalog = catalog.length > 0;
  useEffect(() => {
    if (!hasCatalog) return undefined;
    void refreshLiveStatus();
    const timer = window.setInterval(() => void refreshLiveStatus(), LIVE_STATUS_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [signature, hasCatalog, refreshLiveStatus]);

  return { catalog, catalogError, liveStatus, applyCatalog, refreshLiveStatus, fetchCatalog, catalogTick };
}
