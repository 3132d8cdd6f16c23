import type { Account, LiveStatusMap, MinecraftInstance, ServerProfile } from '../records';
import { accountsStore, instancesStore } from '../stores';
import { AccountsPage } from '../pages/AccountsPage';
import { CloudSkinsPage } from '../pages/CloudSkinsPage';
import { HomePage } from '../pages/HomePage';
import { InstancesPage } from '../pages/InstancesPage';
import { ModpacksPage } from '../pages/ModpacksPage';
import { PersonalProfilePage } from '../pages/PersonalProfilePage';
import { ServerProfilePage } from '../pages/ServerProfilePage';
import { SettingsPage } from '../pages/SettingsPage';
import { SkinsPage } from '../pages/SkinsPage';
import { SkinStudioPage } from '../pages/SkinStudioPage';
import { SocialPage } from '../pages/SocialPage';
import { PERSONAL_PAGE, SERVER_PAGE } from './navigation';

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
      return <CloudSkinsPage account={activeAccount} />;
    case 'skins':
      return <SkinsPage account={activeAccount} onReloadAccounts={async () => void (await accountsStore.refresh())} />;
    case 'skinstudio':
      return <SkinStudioPage account={activeAccount} />;
    case 'instances':
      return <InstancesPage />;
    case 'social':
      return <SocialPage account={activeAccount} />;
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
