import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionLogConsole } from '../src/logs/SessionLogConsole';
import { STORAGE_KEYS } from '../src/storage';
import { fakeTransport } from './kit/fakeTransport';
import { advance, setupUser, useFakeTimers } from './kit/render';

vi.mock('../src/bridge/transport', async () => (await import('./kit/fakeTransport')).transportModule);

const EVENT = 'minecraft:session-log';

function openConsole(search: string) {
  window.history.replaceState(null, '', `/index.html${search}`);
  useFakeTimers();
  const user = setupUser();
  const view = render(<SessionLogConsole />);
  return { ...view, user };
}

const items = () => [...document.querySelectorAll('.session-log-line')].map((el) => el.textContent);
const line = (pid: number, text: string) =>
  act(() => fakeTransport.emit(EVENT, { pid, account: 'Alex', line: `${text}\n` }));

beforeEach(() => {
  fakeTransport.reset();
});

describe('session-log console', () => {
  it('shows its process and first line, and follows the stored theme', async () => {
    localStorage.setItem(STORAGE_KEYS.themeColor, '#F2F2F2');
    fakeTransport.handle('get_session_log_text', () => Promise.reject('Session inconnue'));
    openConsole('?pelluxLogs=42&account=A%26B');
    await advance();
    expect(screen.getByText('#42')).toBeTruthy();
    expect(items()).toEqual(['Pellux Launcher — session 42 — A&B\n']);
    expect(document.documentElement.style.getPropertyValue('--pellux-theme')).toBe('#F2F2F2');
    expect(document.documentElement.getAttribute('data-pellux-theme-mode')).toBe('bw');
    expect(fakeTransport.calls).toEqual([{ cmd: 'get_session_log_text', args: { pid: 42 } }]);
  });

  it('an empty process id reads as 0', async () => {
    fakeTransport.handle('get_session_log_text', () => Promise.reject('Session inconnue'));
    openConsole('?pelluxLogs=');
    await advance();
    expect(screen.getByText('#0')).toBeTruthy();
    expect(items()).toEqual(['Pellux Launcher — session 0 — \n']);
  });

  it('window 42 shows the lines of process 42 and ignores those of 43, classing each', async () => {
    fakeTransport.handle('get_session_log_text', () => Promise.reject('Session inconnue'));
    openConsole('?pelluxLogs=42&account=Alex');
    await advance();
    line(42, '[main/INFO] Chargement');
    line(43, '[main/INFO] Autre jeu');
    line(42, '[main/WARN] Lent');
    line(42, '[main/ERROR] Exception: boom');
    expect(items().slice(1)).toEqual(['[main/INFO] Chargement\n', '[main/WARN] Lent\n', '[main/ERROR] Exception: boom\n']);
    const lines = document.querySelectorAll('.session-log-line');
    expect([...lines].map((el) => el.className)).toEqual([
      'session-log-line',
      'session-log-line',
      'session-log-line warn',
      'session-log-line err',
    ]);
  });

  it('with polls failing, more than 3000 lines leave the last 3000', async () => {
    fakeTransport.handle('get_session_log_text', () => Promise.reject('Session inconnue'));
    openConsole('?pelluxLogs=7');
    await advance();
    act(() => {
      for (let i = 1; i <= 3005; i += 1) fakeTransport.emit(EVENT, { pid: 7, account: '', line: `ligne ${i}\n` });
    });
    await advance(900);
    const shown = items();
    expect(shown).toHaveLength(3000);
    expect(shown[0]).toBe('ligne 6\n');
    expect(shown.at(-1)).toBe('ligne 3005\n');
  });

  it('a poll replaces the buffer; "Copier" then copies the core text exactly', async () => {
    let tail = '[12:00] début\r\n[12:01] ERROR crash\nfin sans retour';
    fakeTransport.handle('get_session_log_text', () => tail);
    const { user } = openConsole('?pelluxLogs=9');
    await advance();
    expect(items()).toEqual(['[12:00] début\r\n', '[12:01] ERROR crash\n', 'fin sans retour']);
    line(9, 'vivante');
    expect(items()).toHaveLength(4);

    tail += '\nsuite\n';
    await advance(900);
    expect(items()).toEqual(['[12:00] début\r\n', '[12:01] ERROR crash\n', 'fin sans retour\n', 'suite\n']);
    await user.click(screen.getByRole('button', { name: 'Copier' }));
    expect(await navigator.clipboard.readText()).toBe(tail);
  });

  it('an unchanged answer leaves the view alone, until something else changed it', async () => {
    fakeTransport.handle('get_session_log_text', () => 'a\nb\n');
    openConsole('?pelluxLogs=9');
    await advance();
    const scrolls = vi.mocked(Element.prototype.scrollIntoView).mock.calls.length;
    await advance(900 * 3);
    expect(fakeTransport.calls).toHaveLength(4);
    expect(vi.mocked(Element.prototype.scrollIntoView).mock.calls.length).toBe(scrolls);
    line(9, 'c');
    await advance(900);
    expect(items()).toEqual(['a\n', 'b\n']);
  });

  it('"Effacer" empties the view and the next poll fills it again', async () => {
    fakeTransport.handle('get_session_log_text', () => 'x\n');
    const { user } = openConsole('?pelluxLogs=3');
    await advance();
    await user.click(screen.getByRole('button', { name: 'Effacer' }));
    expect(items()).toEqual([]);
    await advance(900);
    expect(items()).toEqual(['x\n']);
  });

  it('auto-scroll follows new lines only while it is on', async () => {
    fakeTransport.handle('get_session_log_text', () => Promise.reject('Session inconnue'));
    const { user } = openConsole('?pelluxLogs=3');
    await advance();
    const scroll = vi.mocked(Element.prototype.scrollIntoView);
    line(3, 'un');
    expect(scroll.mock.contexts.at(-1)).toBe(document.querySelector('.session-log-end'));
    await user.click(screen.getByRole('switch', { name: 'Défilement auto' }));
    const before = scroll.mock.calls.length;
    line(3, 'deux');
    expect(scroll.mock.calls.length).toBe(before);
    await user.click(screen.getByRole('switch', { name: 'Défilement auto' }));
    expect(scroll.mock.calls.length).toBe(before + 1);
  });

  it('after unmount no poll runs, a late answer is dropped and the listener is gone', async () => {
    const answers: Array<(text: string) => void> = [];
    fakeTransport.handle('get_session_log_text', () => new Promise<string>((resolve) => answers.push(resolve)));
    const { unmount } = openConsole('?pelluxLogs=5');
    await advance();
    expect(fakeTransport.listenerCount(EVENT)).toBe(1);
    unmount();
    answers[0]('tard\n');
    await advance(5000);
    expect(fakeTransport.calls).toHaveLength(1);
    expect(fakeTransport.listenerCount(EVENT)).toBe(0);
  });
});
