// The session-log console's buffer: items of text, each shown as one block and classed by its text.

export const MAX_LIVE_ITEMS = 3000;

export type LineClass = 'err' | 'warn' | '';

export function lineClass(text: string): LineClass {
  if (/error|exception|fatal/i.test(text)) return 'err';
  if (/warn/i.test(text)) return 'warn';
  return '';
}

export function firstLine(pid: number, account: string): string {
  return `Pellux Launcher — session ${pid} — ${account}\n`;
}

/** Splits a polled text into lines that keep their own line breaks, so joining gives it back. */
export function splitLines(text: string): string[] {
  return text.match(/[^\n]*\n|[^\n]+$/g) ?? [];
}

/** Appends a live line; the buffer keeps only its newest items. */
export function appendLine(items: readonly string[], line: string): string[] {
  const next = [...items, line];
  return next.length > MAX_LIVE_ITEMS ? next.slice(next.length - MAX_LIVE_ITEMS) : next;
}

export interface SessionAddress {
  pid: number;
  account: string;
}

/** `?pelluxLogs=<pid>&account=<name>`; an empty process id reads as 0. */
export function sessionAddress(search: string): SessionAddress {
  const query = new URLSearchParams(search);
  return { pid: Number(query.get('pelluxLogs') ?? ''), account: query.get('account') ?? '' };
}
