// Theme colour and mouse cursor: kept in local storage, applied on the root element, where the
// style sheet reads them.
import { readStored, STORAGE_KEYS, writeStored } from './storage';
import { raiseWindowEvent, WINDOW_EVENTS } from './bridge/windowEvents';

export const DEFAULT_THEME = '#8bd450';
const BW_THEME = '#f2f2f2';

export const THEME_PRESETS: ReadonlyArray<{ label: string; value: string }> = [
  { label: 'Pellux', value: '#8bd450' },
  { label: 'Black & White', value: '#f2f2f2' },
  { label: 'Bleu', value: '#4da3ff' },
  { label: 'Violet', value: '#9b7cff' },
  { label: 'Rouge', value: '#ff4d67' },
  { label: 'Orange', value: '#ff9f43' },
  { label: 'Turquoise', value: '#35d0ba' },
];

export type ThemeMode = 'bw' | 'color';

export function themeMode(colour: string): ThemeMode {
  return colour.toLowerCase() === BW_THEME ? 'bw' : 'color';
}

export function readThemeColour(): string {
  return readStored(STORAGE_KEYS.themeColor) || DEFAULT_THEME;
}

/**
 * Sets the theme on the root element. The shell and the settings page also set the accent
 * variables; the session-log console sets only the theme itself.
 */
export function applyThemeToRoot(colour: string, { withAccents = true } = {}): void {
  const root = document.documentElement;
  root.style.setProperty('--pellux-theme', colour);
  if (withAccents) {
    root.style.setProperty('--accent', colour);
    root.style.setProperty('--px-green', colour);
  }
  root.setAttribute('data-pellux-theme-mode', themeMode(colour));
}

/** The settings page's colour choice: stored, applied, and announced to the shell. */
export function applyThemeColour(colour: string): void {
  writeStored(STORAGE_KEYS.themeColor, colour);
  applyThemeToRoot(colour);
  raiseWindowEvent(WINDOW_EVENTS.themeColor, colour);
}

export const CURSOR_STYLES = ['classic', 'pellux', 'banana', 'pixel', 'terminal', 'lime', 'custom'] as const;
export type CursorStyle = (typeof CURSOR_STYLES)[number];

export function readCursorStyle(): CursorStyle {
  const stored = readStored(STORAGE_KEYS.cursorStyle);
  return (CURSOR_STYLES as readonly string[]).includes(stored ?? '') ? (stored as CursorStyle) : 'classic';
}

/** The CSS cursor value of a custom cursor image (hot spot 4 4), or `auto` without one. */
export function customCursorValue(image: string | null): string {
  return image ? `url("${image}") 4 4, auto` : 'auto';
}

/** Sets the cursor style on the root element; `custom` also takes the image (else the stored one). */
export function applyCursorToRoot(style: CursorStyle, image?: string | null): void {
  const root = document.documentElement;
  root.setAttribute('data-pellux-cursor', style);
  if (style === 'custom') {
    root.style.setProperty(
      '--pellux-custom-cursor',
      customCursorValue(image || readStored(STORAGE_KEYS.cursorCustom) || null),
    );
  }
}

/** Appearance as stored, applied once by the shell when it mounts. */
export function applyStoredAppearance(): void {
  applyThemeToRoot(readThemeColour());
  applyCursorToRoot(readCursorStyle());
}

export const CURSOR_SIZE = 32;
const CURSOR_AREA = 28;
const CURSOR_OFFSET = 2;

/** Where an imported image goes in the 32 x 32 cursor: scaled into 28 x 28, never enlarged. */
export function cursorDrawRect(width: number, height: number): { x: number; y: number; width: number; height: number } {
  const scale = Math.min(CURSOR_AREA / width, CURSOR_AREA / height, 1);
  return {
    x: CURSOR_OFFSET,
    y: CURSOR_OFFSET,
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

export const MAX_CURSOR_FILE_BYTES = 4 * 1024 * 1024;
