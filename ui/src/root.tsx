import { createRoot } from 'react-dom/client';
import { AppShell } from './shell/AppShell';
import { SessionLogConsole } from './logs/SessionLogConsole';
import { removeSplash } from './splash';

/** Session-log windows carry `pelluxLogs` in their address; every other window shows the shell. */
export function chooseRootView(): void {
  const isSessionLog = new URLSearchParams(window.location.search).has('pelluxLogs');
  if (isSessionLog) removeSplash();
  const container = document.getElementById('root');
  if (!container) throw new Error('missing #root container');
  createRoot(container).render(isSessionLog ? <SessionLogConsole /> : <AppShell />);
}
