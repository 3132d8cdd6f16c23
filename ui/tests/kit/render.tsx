// Helpers shared by the page tests: fake timers drive every timer, user-event advances them.
import { act, fireEvent, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { vi } from 'vitest';
import { AppShell } from '../../src/shell/AppShell';
import { installFakeLauncher, type FakeLauncher } from './fakeLauncher';

export function useFakeTimers(): void {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
}

/** Lets pending answers settle and advances the clock by `ms`. */
export async function advance(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** `anyFile`: the chooser's filter is only a hint, as when the player picks "every file". */
export function setupUser({ anyFile = false } = {}) {
  return userEvent.setup({ advanceTimers: vi.advanceTimersByTime, applyAccept: !anyFile });
}

/** The answers a shell needs to start; tests change the ones they look at. */
export function shellFake(): FakeLauncher {
  return installFakeLauncher()
    .answer('getVersion', '1.1.3')
    .answer('listAccounts', [])
    .answer('listInstances', [])
    .answer('getServerCatalog', { version: 1, servers: [] })
    .answer('getServerLiveStatus', { online: false, playersOnline: 0, playersMax: 0 })
    .answer('getDirectServerStatus', { online: false, playersOnline: 0, playersMax: 0, motd: null });
}

/** Renders `ui` with fake timers and a user driving them, and lets its first loads answer. */
export async function renderSettled(ui: ReactElement) {
  useFakeTimers();
  const user = setupUser();
  const view = render(ui);
  await advance();
  return { ...view, user };
}

/** Renders the shell with fake timers and lets its start-up loads answer. */
export async function renderShell(fake: FakeLauncher = shellFake()) {
  return { ...(await renderSettled(<AppShell />)), fake };
}

/**
 * Two presses that land before the page draws again (a double click on a busy page, a click then
 * Enter): both reach the handlers of the same render, so only a mark taken at the first press
 * stops the second.
 */
export async function pressTwiceAtOnce(target: HTMLElement): Promise<void> {
  act(() => {
    for (let i = 0; i < 2; i += 1) {
      if (target instanceof HTMLFormElement) target.requestSubmit();
      else target.click();
    }
  });
  await advance();
}

/**
 * One multi-click of `clicks` clicks, each with the `detail` the browser gives it (1, 2, …), and
 * the page's work after each: a double click is `multiClick(target, 2)`.
 */
export async function multiClick(target: HTMLElement, clicks: number): Promise<void> {
  for (let detail = 1; detail <= clicks; detail += 1) {
    fireEvent.click(target, { detail });
    await advance();
  }
}
