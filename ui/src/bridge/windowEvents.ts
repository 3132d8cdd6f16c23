// Page-wide events by which views tell each other of changes. Only the theme colour carries a
// detail (the new colour text); listeners re-read local storage or the core either way.

export const WINDOW_EVENTS = {
  themeColor: 'pellux:theme-color',
  skinStudioVisibility: 'pellux:skin-studio-visibility',
  instancesChanged: 'pellux:instances-changed',
  socialRead: 'pellux:social-read',
  skinsChanged: 'pellux:skins-changed',
} as const;

export type WindowEventName = (typeof WINDOW_EVENTS)[keyof typeof WINDOW_EVENTS];

export function raiseWindowEvent(name: WindowEventName, detail?: string): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
}

export function onWindowEvent(name: WindowEventName, listener: () => void): () => void {
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}
