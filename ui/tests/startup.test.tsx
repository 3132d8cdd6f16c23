// What the main window needs before Home is usable: no command answer, and not the 3D skin viewer.
import { screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeLauncher } from './kit/fakeLauncher';
import { renderShell } from './kit/render';

// Records whether anything loaded the WebGL viewer library; it draws nothing here.
const viewerLibrary = vi.hoisted(() => ({ loaded: false }));
vi.mock('skinview3d', () => {
  viewerLibrary.loaded = true;
  return { SkinViewer: class {}, IdleAnimation: class {} };
});

afterEach(() => {
  vi.useRealTimers();
});

const START_COMMANDS = ['getVersion', 'listAccounts', 'listInstances', 'getServerCatalog'] as const;

describe('start-up', () => {
  it("renders the shell and Home's controls while every start-up command is still unanswered", async () => {
    const fake = installFakeLauncher();
    for (const method of START_COMMANDS) fake.hold(method);
    await renderShell(fake);

    expect(document.querySelector('.home-launch-panel')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Créer' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Accueil' })).toBeTruthy();
    for (const method of START_COMMANDS) {
      expect(fake.deferredCalls(method).length).toBeGreaterThan(0);
    }
  });

  it('loads the 3D skin viewer only when a page that draws skins opens', async () => {
    const { user } = await renderShell();
    expect(viewerLibrary.loaded).toBe(false);

    await user.click(screen.getByRole('button', { name: 'Skins' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Skins' }, { timeout: 10000 })).toBeTruthy();
    expect(viewerLibrary.loaded).toBe(true);
  });
});
