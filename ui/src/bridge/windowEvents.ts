// Page-wide events by which views tell each other of changes. The theme colour carries the new
// colour text (listeners re-read local storage or the core either way); a failed Modrinth install
// carries the core's text, which the download flyout shows; a page that waits on a Modrinth
// install still running asks the flyout to show it again.

export const WINDOW_EVENTS = {
  themeColor: 'pellux:theme-color',
  skinStudioVisibility: 'pellux:skin-studio-visibility',
  instancesChanged: 'pellux:instances-changed',
  socialRead: 'pellux:social-read',
  skinsChanged: 'pellux:skins-changed',
  modrinthFailed: 'pellux:modrinth-failed',
  modrinthRunning: 'pellux:modrinth-running',
} as const;

export type WindowEventName = (typeof WINDOW_EVENTS)[keyof typeof WINDOW_EVENTS];

export function raiseWindowEvent(name: WindowEventName, detail?: string): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
}

export function onWindowEvent(name: WindowEventName, listener: () => void): () => void {
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/** Follows an event that carries a text; an event without one gives an empty text. */
export function onWindowEventText(name: WindowEventName, listener: (detail: string) => void): () => void {
  const read = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    listener(typeof detail === 'string' ? detail : '');
  };
  window.addEventListener(name, read);
  return () => window.removeEventListener(name, read);
}
