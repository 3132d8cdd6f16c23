import { useRef } from 'react';
import logoUrl from '../assets/pelluxlauncher.png';
import { EyeIcon } from '../components/icons';
import { SkinHead } from '../components/SkinHead';
import type { Account } from '../records';
import { LAUNCHER_NAV, TOP_NAV, type NavEntry } from './navigation';
import { ServerList } from './ServerList';
import { unreadBadgeText, type ServerEntry } from './serverList';

interface SidebarProps {
  page: string;
  openPage: (page: string) => void;
  activeAccount: Account | null;
  skinStudioVisible: boolean;
  unreadCount: number;
  version: string;
  servers: ServerEntry[];
  serverStatusLine: (entry: ServerEntry) => string;
  onOpenServer: (entry: ServerEntry) => void;
  /** Shown under the list while the catalog is empty. */
  catalogNote: { text: string; error: boolean } | null;
  hiddenCount: number;
  onHide: (key: string) => void;
  onReorder: (dragged: string, hovered: string) => void;
  reorderMode: boolean;
  onToggleReorder: () => void;
  onOpenHidden: () => void;
  onOpenAccessKey: () => void;
}

export function Sidebar(props: SidebarProps) {
  const { page, openPage, activeAccount, reorderMode } = props;
  const servers = useRef<HTMLDivElement>(null);
  const reorderLabel = reorderMode ? 'Terminer la réorganisation' : 'Réorganiser les serveurs';

  const navButton = (entry: NavEntry) => {
    const badge = entry.id === 'social' ? unreadBadgeText(props.unreadCount) : null;
    return (
      <li key={entry.id}>
        <button
          type="button"
          className={page === entry.id ? 'nav-item active' : 'nav-item'}
          aria-current={page === entry.id ? 'page' : undefined}
          onClick={() => openPage(entry.id)}
        >
          <span className="nav-icon" aria-hidden="true">
            {entry.icon}
          </span>
          <span className="nav-label">{entry.label}</span>
          {badge && <span className="nav-badge">{badge}</span>}
        </button>
      </li>
    );
  };

  return (
    <aside className="sidebar">
      <div className="brand">
        <img src={logoUrl} alt="Pellux Launcher" />
        <div className="brand-wordmark">
          PELLUX<span>LAUNCHER</span>
        </div>
      </div>

      {activeAccount && (
        <button type="button" className="active-account" title="Voir les comptes" onClick={() => openPage('accounts')}>
          <SkinHead skinUrl={activeAccount.skinUrl} name={activeAccount.username} size={30} />
          <span className="active-account-text">
            <strong>{activeAccount.username}</strong>
            <span>Compte actif</span>
          </span>
        </button>
      )}

      <nav className="sidebar-nav" aria-label="Navigation">
        <ul className="nav-group">{TOP_NAV.map(navButton)}</ul>

        <div className="nav-section">
          <span className="nav-section-title">SERVEURS</span>
          <span className="nav-tools">
            <button
              type="button"
              className="nav-tool"
              title="Serveurs masqués"
              aria-label="Serveurs masqués"
              onClick={props.onOpenHidden}
            >
              <EyeIcon struck />
              {props.hiddenCount > 0 && <span className="nav-tool-badge">{props.hiddenCount}</span>}
            </button>
            <button
              type="button"
              className={reorderMode ? 'nav-tool active' : 'nav-tool'}
              title={reorderLabel}
              aria-label={reorderLabel}
              onClick={props.onToggleReorder}
            >
              {reorderMode ? '✓' : '↕'}
            </button>
            <button
              type="button"
              className="nav-tool"
              title="Ajouter un serveur avec une clé d'accès"
              aria-label="Ajouter un serveur avec une clé d'accès"
              onClick={props.onOpenAccessKey}
            >
              +
            </button>
          </span>
        </div>

        <div className="sidebar-servers" ref={servers}>
          <ServerList
            entries={props.servers}
            reorderMode={reorderMode}
            currentPage={page}
            statusLine={props.serverStatusLine}
            onOpen={props.onOpenServer}
            onHide={props.onHide}
            onReorder={props.onReorder}
            scrollArea={servers}
          />
          {props.catalogNote && (
            <p className={props.catalogNote.error ? 'server-note error' : 'server-note'}>{props.catalogNote.text}</p>
          )}
        </div>

        <div className="nav-section">
          <span className="nav-section-title">LAUNCHER</span>
        </div>
        <ul className="nav-group">
          {LAUNCHER_NAV.filter((entry) => entry.id !== 'skinstudio' || props.skinStudioVisible).map(navButton)}
        </ul>
      </nav>

      <footer className="sidebar-footer">
        <span className="status-dot" aria-hidden="true" />
        <span className="sidebar-version">V{props.version}</span>
      </footer>
    </aside>
  );
}
