import { lazy, Suspense, type ReactNode } from 'react';
import type { Account, LiveStatusMap, MinecraftInstance, ServerProfile } from '../records';
import { accountsStore, instancesStore } from '../stores';
import { AccountsPage } from '../pages/AccountsPage';
import '../skins/skins.css';
import { HomePage } from '../pages/HomePage';
import { InstancesPage } from '../pages/InstancesPage';
import { ModpacksPage } from '../pages/ModpacksPage';
import { PersonalProfilePage } from '../pages/PersonalProfilePage';
import { ServerProfilePage } from '../pages/ServerProfilePage';
import { SettingsPage } from '../pages/SettingsPage';
import '../pages/skinStudio/skinStudio.css';
import '../social/social.css';
import { PERSONAL_PAGE, SERVER_PAGE } from './navigation';

// The pages that draw 3D skins bring the WebGL viewer (most of the script's weight): their scripts
// load on first visit, so the start-up script holds only what Home needs. Their styles stay in the
// start-up sheet above, in the same order: other views share some of their rules.
const CloudSkinsPage = lazy(() => import('../pages/CloudSkinsPage').then((m) => ({ default: m.CloudSkinsPage })));
const SkinsPage = lazy(() => import('../pages/SkinsPage').then((m) => ({ default: m.SkinsPage })));
const SkinStudioPage = lazy(() => import('../pages/SkinStudioPage').then((m) => ({ default: m.SkinStudioPage })));
const SocialPage = lazy(() => import('../pages/SocialPage').then((m) => ({ default: m.SocialPage })));

const later = (page: ReactNode) => <Suspense fallback={null}>{page}</Suspense>;

export interface PageContext {
  page: string;
  openPage: (page: string) => void;
  activeAccount: Account | null;
  /** The catalog without hidden servers, in catalog order. */
  visibleCatalog: ServerProfile[];
  catalog: ServerProfile[];
  liveStatus: LiveStatusMap;
  pinned: MinecraftInstance[];
}

/** The current page's view with what the shell passes to it; nothing for an unknown page id. */
export function PageView(ctx: PageContext) {
  const { page, openPage, activeAccount } = ctx;
  const openInstances = () => openPage('instances');
  switch (page) {
    case 'home':
      return (
        <HomePage
          onOpenInstances={openInstances}
          onOpenServer={(id) => openPage(SERVER_PAGE + id)}
          catalog={ctx.visibleCatalog}
          liveStatus={ctx.liveStatus}
        />
      );
    case 'modpacks':
      return <ModpacksPage />;
    case 'skindb':
      return later(<CloudSkinsPage account={activeAccount} />);
    case 'skins':
      return later(<SkinsPage account={activeAccount} onReloadAccounts={async () => void (await accountsStore.refresh())} />);
    case 'skinstudio':
      return later(<SkinStudioPage account={activeAccount} />);
    case 'instances':
      return <InstancesPage />;
    case 'social':
      return later(<SocialPage account={activeAccount} />);
    case 'accounts':
      return <AccountsPage />;
    case 'settings':
      return <SettingsPage />;
  }
  if (page.startsWith(SERVER_PAGE)) {
    const id = page.slice(SERVER_PAGE.length);
    const profile = ctx.catalog.find((p) => p.id === id);
    return profile ? <ServerProfilePage key={id} profile={profile} liveStatus={ctx.liveStatus[id]} /> : null;
  }
  if (page.startsWith(PERSONAL_PAGE)) {
    const id = page.slice(PERSONAL_PAGE.length);
    if (!ctx.pinned.some((instance) => instance.id === id)) return null;
    return (
      <PersonalProfilePage key={id} instanceId={id} onReloadPinned={() => void instancesStore.refresh().catch(() => {})} onOpenInstances={openInstances} />
    );
  }
  return null;
}
