import { useCallback, useEffect, useMemo, useState } from 'react';
import { applyStoredAppearance, applyThemeToRoot, readThemeColour } from '../appearance';
import { onWindowEvent, WINDOW_EVENTS } from '../bridge/windowEvents';
import { DrawFault, PAGE_FAULT_TEXT } from '../components/DrawFault';
import { useAliveRef } from '../hooks';
import type { Account, ServerProfile } from '../records';
import { useAccounts } from '../stores';
import { dismissSplash } from '../splash';
import { readSkinStudioVisible } from '../storage';
import { AccessKeyDialog } from './AccessKeyDialog';
import { DownloadFlyout } from './DownloadFlyout';
import { HiddenServersDialog } from './HiddenServersDialog';
import { pageAfterCatalog, PERSONAL_PAGE, SERVER_PAGE } from './navigation';
import { PageView } from './PageView';
import { allServerEntries, hubKey, orderServerEntries, type ServerEntry } from './serverList';
import { Sidebar } from './Sidebar';
import { UpdateDialog, useUpdateOffer } from './UpdateOffer';
import { useUnreadCount } from './useUnreadCount';
import { CATALOG_INTERVAL_MS, useServerCatalog } from './useServerCatalog';
import { usePinnedInstances } from './usePinnedInstances';
import { useServerListPrefs } from './useServerListPrefs';

const START_VERSION = '0.6.0';

function playersLine(status: { online: boolean; playersOnline: number; playersMax: number } | undefined): string {
  return status?.online ? `${status.playersOnline}/${status.playersMax} joueurs en ligne` : 'Hors ligne';
}

export function activeAccountOf(accounts: readonly Account[]): Account | null {
  return accounts.find((account) => account.active) ?? accounts[0] ?? null;
}

/** The main window's root: sidebar, one page at a time, and the state the pages share. */
export function AppShell() {
  const alive = useAliveRef();
  const [page, setPage] = useState('home');
  const [version, setVersion] = useState(START_VERSION);
  const [skinStudioVisible, setSkinStudioVisible] = useState(readSkinStudioVisible);
  const [reorderMode, setReorderMode] = useState(false);
  const [dialog, setDialog] = useState<'hidden' | 'access-key' | null>(null);

  const onCatalogApplied = useCallback((list: ServerProfile[]) => {
    const ids = new Set(list.map((profile) => profile.id));
    setPage((current) => pageAfterCatalog(current, ids));
  }, []);
  const { catalog, catalogError, liveStatus, applyCatalog, refreshLiveStatus, fetchCatalog, catalogTick } =
    useServerCatalog(onCatalogApplied);
  const { pinned, directStatus } = usePinnedInstances();
  const accounts = useAccounts();
  const { hidden, order, hide, unhide, reorder } = useServerListPrefs();

  useEffect(() => {
    // Read by the window bench: when the shell first mounted.
    performance.mark('pellux-shell-mounted');
    return dismissSplash();
  }, []);

  // Appearance: the stored theme and cursor now, the theme again whenever the settings change it.
  useEffect(() => {
    applyStoredAppearance();
    return onWindowEvent(WINDOW_EVENTS.themeColor, () => applyThemeToRoot(readThemeColour()));
  }, []);

  useEffect(
    () => onWindowEvent(WINDOW_EVENTS.skinStudioVisibility, () => setSkinStudioVisible(readSkinStudioVisible())),
    [],
  );

  useEffect(() => {
    if (!skinStudioVisible && page === 'skinstudio') setPage('skins');
  }, [skinStudioVisible, page]);

  // Start-up loads, then the background refresh for as long as the shell lives.
  useEffect(() => {
    window.launcher.getVersion().then(
      (text) => {
        if (alive.current) setVersion(text);
      },
      () => {},
    );
    void fetchCatalog().then((list) => {
      if (list) void refreshLiveStatus(list);
    });
    const timer = window.setInterval(() => void catalogTick(), CATALOG_INTERVAL_MS);
    const onFocus = () => void catalogTick();
    window.addEventListener('focus', onFocus);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener('focus', onFocus);
    };
  }, [alive, fetchCatalog, refreshLiveStatus, catalogTick]);

  const everyEntry = useMemo(() => allServerEntries(catalog, pinned), [catalog, pinned]);
  const shownEntries = useMemo(() => orderServerEntries(everyEntry, hidden, order), [everyEntry, hidden, order]);
  const visibleCatalog = useMemo(() => catalog.filter((p) => !hidden.includes(hubKey(p.id))), [catalog, hidden]);

  const statusLine = (entry: ServerEntry) => {
    if (entry.profile) return playersLine(liveStatus[entry.profile.id]);
    const instance = entry.instance;
    if (instance?.serverHost) return playersLine(directStatus[instance.id]);
    return `Minecraft ${instance?.minecraftVersion ?? ''}`;
  };

  const openEntry = (entry: ServerEntry) =>
    setPage(entry.profile ? SERVER_PAGE + entry.profile.id : PERSONAL_PAGE + (entry.instance?.id ?? ''));

  const catalogNote =
    catalog.length > 0
      ? null
      : catalogError
        ? { text: 'Catalogue indisponible', error: true }
        : { text: 'Aucun serveur disponible', error: false };

  const applyUnlockedCatalog = async (list: ServerProfile[]) => {
    applyCatalog(list);
    await refreshLiveStatus(list);
  };

  const activeAccount = activeAccountOf(accounts);
  const unreadCount = useUnreadCount(activeAccount?.uuid || null);
  const update = useUpdateOffer();
  return (
    <div className="app-shell">
      <Sidebar
        page={page}
        openPage={setPage}
        activeAccount={activeAccount}
        skinStudioVisible={skinStudioVisible}
        unreadCount={unreadCount}
        version={version}
        servers={shownEntries}
        serverStatusLine={statusLine}
        onOpenServer={openEntry}
        catalogNote={catalogNote}
        hiddenCount={hidden.length}
        onHide={hide}
        onReorder={(dragged, hovered) =>
          reorder(
            everyEntry.map((entry) => entry.key),
            dragged,
            hovered,
          )
        }
        reorderMode={reorderMode}
        onToggleReorder={() => setReorderMode((on) => !on)}
        onOpenHidden={() => setDialog('hidden')}
        onOpenAccessKey={() => setDialog('access-key')}
      />
      <main className="page-area">
        <div className="drag-region" />
        <div className="page-scroll">
          {/* A page that cannot be drawn leaves the menu working; another page starts afresh. */}
          <DrawFault key={page} text={PAGE_FAULT_TEXT}>
            <PageView
              page={page}
              openPage={setPage}
              activeAccount={activeAccount}
              visibleCatalog={visibleCatalog}
              catalog={catalog}
              liveStatus={liveStatus}
              pinned={pinned}
            />
          </DrawFault>
        </div>
      </main>
      <DownloadFlyout />
      {dialog === 'hidden' && (
        <HiddenServersDialog hidden={hidden} entries={everyEntry} onUnhide={unhide} onClose={() => setDialog(null)} />
      )}
      {dialog === 'access-key' && <AccessKeyDialog onClose={() => setDialog(null)} onCatalog={applyUnlockedCatalog} />}
      {update.offer && <UpdateDialog state={update.offer} onLater={update.dismiss} />}
    </div>
  );
}
