import { useEffect } from 'react';
import logoUrl from '../assets/pelluxlauncher.png';
import { dismissSplash } from '../splash';

export function AppShell() {
  useEffect(() => dismissSplash(), []);

  return (
    <div className="app-shell">
      <div className="app-shell-brand">
        <img src={logoUrl} alt="Pellux Launcher" />
        <div className="app-shell-wordmark">
          PELLUX<span>LAUNCHER</span>
        </div>
      </div>
    </div>
  );
}
