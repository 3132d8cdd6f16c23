import type { ReactNode } from 'react';
import { BooksIcon, FigureIcon } from '../components/icons';

export type NavId =
  'home' | 'modpacks' | 'skins' | 'skindb' | 'skinstudio' | 'instances' | 'social' | 'accounts' | 'settings';

export interface NavEntry {
  id: NavId;
  icon: ReactNode;
  label: string;
}

export const TOP_NAV: readonly NavEntry[] = [
  { id: 'home', icon: '⌂', label: 'Accueil' },
  { id: 'modpacks', icon: <BooksIcon />, label: 'Modpacks' },
  { id: 'skins', icon: <FigureIcon />, label: 'Skins' },
  { id: 'skindb', icon: '☁', label: 'Pellux Cloud' },
];

export const LAUNCHER_NAV: readonly NavEntry[] = [
  { id: 'skinstudio', icon: '✦', label: 'Skin Studio' },
  { id: 'instances', icon: '◫', label: 'Instances' },
  { id: 'social', icon: '✉', label: 'Amis' },
  { id: 'accounts', icon: '◎', label: 'Comptes' },
  { id: 'settings', icon: '⚙', label: 'Paramètres' },
];

export const SERVER_PAGE = 'server:';
export const PERSONAL_PAGE = 'personal:';

/** After a catalog update: an open page of a profile the catalog no longer holds goes home. */
export function pageAfterCatalog(page: string, catalogIds: ReadonlySet<string>): string {
  if (page.startsWith(SERVER_PAGE) && !catalogIds.has(page.slice(SERVER_PAGE.length))) return 'home';
  return page;
}
