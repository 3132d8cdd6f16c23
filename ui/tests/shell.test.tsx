import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { STORAGE_KEYS } from '../src/storage';
import { WINDOW_EVENTS } from '../src/bridge/windowEvents';
import { advance, renderShell, shellFake } from './kit/render';
import { account, instance, profile } from './kit/records';

const sidebar = () => screen.getByRole('complementary');
const serverButtons = () =>
  [...sidebar().querySelectorAll<HTMLElement>('[data-server-order-key]')].map((el) => el.getAttribute('data-server-order-key'));
const serverButton = (key: string) => sidebar().querySelector<HTMLElement>(`[data-server-order-key="${key}"]`)!;
const storedList = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');

function catalogOf(...ids: string[]) {
  return { version: 1, servers: ids.map((id) => profile(id)) };
}

// jsdom has no hit testing: the test says which element lies under the pointer.
function pointAt(element: Element | null) {
  Object.defineProperty(document, 'elementFromPoint', { value: () => element, configurable: true });
}

// The skin pages load on first visit: their modules are made ready here so that a visit renders at
// once, as it does in the window once they have been fetched.
beforeAll(async () => {
  await Promise.all([import('../src/pages/SkinStudioPage'), import('../src/pages/SkinsPage'), import('../src/pages/SocialPage')]);
});

afterEach(() => {
  delete (document as { elementFromPoint?: unknown }).elementFromPoint;
});

describe('sidebar', () => {
  it('lists catalog servers, then pinned instances, with their status lines and the version', async () => {
    const fake = shellFake()
      .answer('getServerCatalog', catalogOf('survie'))
      .answer('listInstances', [
        instance('solo'),
        instance('lan', { serverHost: 'lan.example', serverPort: 25570 }),
        instance('managed', { sourceProfileId: 'survie' }),
        instance('unpinned', { pinned: false }),
      ])
      .handle('getServerLiveStatus', () => ({ online: true, playersOnline: 3, playersMax: 20 }))
      .handle('getDirectServerStatus', (host) =>
        host === 'lan.example' ? { online: true, playersOnline: 1, playersMax: 8, motd: null } : Promise.reject('x'),
      );
    await renderShell(fake);

    expect(serverButtons()).toEqual(['hub:survie', 'personal:solo', 'personal:lan']);
    expect(serverButton('hub:survie').textContent).toContain('3/20 joueurs en ligne');
    expect(serverButton('personal:solo').textContent).toContain('Minecraft 1.21.1');
    expect(serverButton('personal:lan').textContent).toContain('1/8 joueurs en ligne');
    expect(fake.callsOf('getDirectServerStatus')).toEqual([['lan.example', 25570]]);
    expect(within(sidebar()).getByText('V1.1.3')).toBeTruthy();
    expect(screen.queryByText('Aucun serveur disponible')).toBeNull();
  });

  it('shows the start version until get_version answers, and keeps it on failure', async () => {
    await renderShell(shellFake().reject('getVersion', 'non'));
    expect(within(sidebar()).getByText('V0.6.0')).toBeTruthy();
  });

  it('a server without an answer reads "Hors ligne"; the pinned instances show above an empty-catalog note', async () => {
    const fake = shellFake()
      .reject('getServerCatalog', 'Services Pellux indisponibles: réseau')
      .answer('listInstances', [instance('lan', { serverHost: 'lan.example' })])
      .reject('getDirectServerStatus', 'timeout');
    await renderShell(fake);
    expect(serverButton('personal:lan').textContent).toContain('Hors ligne');
    expect(fake.callsOf('getDirectServerStatus')).toEqual([['lan.example', null]]);
    expect(screen.getByText('Catalogue indisponible').className).toContain('error');
  });

  it('opens pages from the navigation and the server list, and marks the current one', async () => {
    localStorage.setItem(STORAGE_KEYS.lastGoodCatalog, JSON.stringify([profile('survie')]));
    const { user } = await renderShell(shellFake().answer('getServerCatalog', catalogOf('survie')));
    await user.click(screen.getByRole('button', { name: 'Paramètres' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Paramètres' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Paramètres' }).getAttribute('aria-current')).toBe('page');

    await user.click(serverButton('hub:survie'));
    expect(screen.getByRole('heading', { level: 1, name: 'Serveur survie' })).toBeTruthy();
    expect(serverButton('hub:survie').className).toContain('active');
  });

  it('shows the active account, else the first one, and opens the accounts page from it', async () => {
    const fake = shellFake().answer('listAccounts', [account('alex'), account('steve', { active: true })]);
    const { user } = await renderShell(fake);
    const button = screen.getByRole('button', { name: /steve/ });
    expect(button.getAttribute('title')).toBe('Voir les comptes');
    expect(within(button).getByRole('img', { name: 'Tête de steve' }).textContent).toBe('S');
    expect(within(button).getByText('Compte actif')).toBeTruthy();
    await user.click(button);
    expect(screen.getByRole('heading', { level: 1, name: 'Comptes Microsoft' })).toBeTruthy();
  });

  it('hides Skin Studio when the settings turn it off, leaving its open page for the skins page', async () => {
    const { user } = await renderShell();
    await user.click(screen.getByRole('button', { name: 'Skin Studio' }));
    expect(await screen.findByTitle('Éditeur Skin Studio')).toBeTruthy();

    localStorage.setItem(STORAGE_KEYS.skinStudioVisible, 'false');
    act(() => {
      window.dispatchEvent(new Event(WINDOW_EVENTS.skinStudioVisibility));
    });
    expect(await screen.findByRole('heading', { level: 1, name: 'Skins' })).toBeTruthy();
    expect(screen.queryByTitle('Éditeur Skin Studio')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Skin Studio' })).toBeNull();
  });

  it('applies the stored theme and follows later theme changes', async () => {
    localStorage.setItem(STORAGE_KEYS.themeColor, '#F2F2F2');
    await renderShell();
    const root = document.documentElement;
    expect(root.getAttribute('data-pellux-theme-mode')).toBe('bw');
    expect(root.style.getPropertyValue('--accent')).toBe('#F2F2F2');

    localStorage.setItem(STORAGE_KEYS.themeColor, '#4da3ff');
    act(() => {
      window.dispatchEvent(new CustomEvent(WINDOW_EVENTS.themeColor, { detail: 'ignored' }));
    });
    expect(root.style.getPropertyValue('--pellux-theme')).toBe('#4da3ff');
    expect(root.style.getPropertyValue('--px-green')).toBe('#4da3ff');
    expect(root.getAttribute('data-pellux-theme-mode')).toBe('color');
  });

  it('reloads the pinned instances when another view changes them', async () => {
    const fake = shellFake();
    await renderShell(fake);
    fake.answer('listInstances', [instance('neuve')]);
    act(() => {
      window.dispatchEvent(new Event(WINDOW_EVENTS.instancesChanged));
    });
    await advance();
    expect(serverButtons()).toEqual(['personal:neuve']);
  });
});

describe('hidden servers', () => {
  it('hides an entry, keeps its open page, and brings it back from the dialog', async () => {
    const fake = shellFake().answer('getServerCatalog', catalogOf('a', 'b'));
    const { user } = await renderShell(fake);
    await user.click(serverButton('hub:a'));
    await user.click(within(serverButton('hub:a').parentElement!).getByRole('button', { name: 'Masquer ce serveur' }));

    expect(serverButtons()).toEqual(['hub:b']);
    expect(storedList(STORAGE_KEYS.hiddenServers)).toEqual(['hub:a']);
    expect(screen.getByRole('heading', { level: 1, name: 'Serveur a' })).toBeTruthy();
    const tool = screen.getByRole('button', { name: 'Serveurs masqués' });
    expect(tool.textContent).toBe('1');

    await user.click(tool);
    const dialog = screen.getByRole('dialog', { name: 'Serveurs masqués' });
    await user.click(within(dialog).getByRole('button', { name: /Serveur a.*Cliquer pour réafficher/ }));
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect(within(dialog).getByText('Aucun serveur masqué.')).toBeTruthy();
    expect(serverButtons()).toEqual(['hub:a', 'hub:b']);
    expect(storedList(STORAGE_KEYS.hiddenServers)).toEqual([]);
  });

  it('counts a hidden key whose server left the catalog, without a row for it', async () => {
    localStorage.setItem(STORAGE_KEYS.hiddenServers, JSON.stringify(['hub:gone', 'hub:a', 'personal:old']));
    const { user } = await renderShell(shellFake().answer('getServerCatalog', catalogOf('a', 'b')));
    const tool = screen.getByRole('button', { name: 'Serveurs masqués' });
    expect(tool.textContent).toBe('3');
    await user.click(tool);
    const rows = within(screen.getByRole('dialog')).getAllByRole('button', { name: /Cliquer pour réafficher/ });
    expect(rows.map((row) => row.textContent)).toEqual(['SServeur aCliquer pour réafficher']);
  });

  it('closes on a backdrop press and on Escape, giving focus back to its opener', async () => {
    const { user } = await renderShell();
    const tool = screen.getByRole('button', { name: 'Serveurs masqués' });
    await user.click(tool);
    await user.click(document.querySelector('.modal-backdrop')!);
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(tool);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(tool);
  });
});

describe('stored catalog', () => {
  it('shows the good entries of a stored catalog holding items of the wrong kind', async () => {
    // A name of another type would stop the menu, drawn before any page.
    const stored = [42, profile('a'), null, { name: 'no id' }, { ...profile('x'), name: { x: 1 } }, profile('b')];
    localStorage.setItem(STORAGE_KEYS.lastGoodCatalog, JSON.stringify(stored));
    await renderShell(shellFake().hold('getServerCatalog'));
    expect(serverButtons()).toEqual(['hub:a', 'hub:b']);
  });
});

describe('reorder', () => {
  async function reorderShell() {
    const view = await renderShell(shellFake().answer('getServerCatalog', catalogOf('A', 'B', 'C')));
    await view.user.click(screen.getByRole('button', { name: 'Réorganiser les serveurs' }));
    return view;
  }

  function drag(from: string, over: string) {
    fireEvent.pointerDown(serverButton(from), { button: 0, clientX: 20, clientY: 20 });
    pointAt(serverButton(over).querySelector('.server-item-name'));
    fireEvent.pointerMove(window, { clientX: 30, clientY: 60 });
  }

  it.each([
    { from: 'A', over: 'B', order: ['hub:B', 'hub:A', 'hub:C'] },
    { from: 'C', over: 'A', order: ['hub:C', 'hub:A', 'hub:B'] },
  ])('dragging $from onto $over gives $order', async ({ from, over, order }) => {
    await reorderShell();
    drag(`hub:${from}`, `hub:${over}`);
    expect(serverButtons()).toEqual(order);
    expect(storedList(STORAGE_KEYS.serverOrder)).toEqual(order);
    fireEvent.pointerUp(window);
    expect(document.querySelector('.server-drag-ghost')).toBeNull();
  });

  it('draws a ghost that takes no pointer input and carries no order key, and marks the entries', async () => {
    await reorderShell();
    fireEvent.pointerDown(serverButton('hub:A'), { button: 0, clientX: 20, clientY: 20 });
    pointAt(null);
    fireEvent.pointerMove(window, { clientX: 50, clientY: 70 });
    const ghost = document.querySelector<HTMLElement>('.server-drag-ghost')!;
    expect(ghost.style.left).toBe('62px');
    expect(ghost.style.top).toBe('82px');
    expect(ghost.hasAttribute('data-server-order-key')).toBe(false);
    expect(ghost.querySelector('[data-server-order-key]')).toBeNull();
    expect(ghost.textContent).toBe('SServeur A⋮⋮');
    expect(serverButton('hub:A').className).toContain('dragging');

    pointAt(serverButton('hub:C'));
    fireEvent.pointerMove(window, { clientX: 50, clientY: 90 });
    expect(serverButton('hub:C').className).toContain('drag-over');
    fireEvent.pointerCancel(window);
    expect(serverButton('hub:A').className).not.toContain('dragging');
  });

  it('in reorder mode entries open nothing and show a grip instead of the eye', async () => {
    const { user } = await reorderShell();
    await user.click(serverButton('hub:A'));
    expect(screen.getByRole('heading', { level: 1, name: 'Accueil' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Masquer ce serveur' })).toBeNull();
    expect(serverButton('hub:A').textContent).toContain('⋮⋮');
    await user.click(screen.getByRole('button', { name: 'Terminer la réorganisation' }));
    expect(screen.getAllByRole('button', { name: 'Masquer ce serveur' })).toHaveLength(3);
  });

  it('does not drag outside reorder mode', async () => {
    await renderShell(shellFake().answer('getServerCatalog', catalogOf('A', 'B')));
    drag('hub:A', 'hub:B');
    expect(serverButtons()).toEqual(['hub:A', 'hub:B']);
    expect(localStorage.getItem(STORAGE_KEYS.serverOrder)).toBeNull();
  });

  it('shows the stored order with a stale key, and the next step drops that key from storage', async () => {
    localStorage.setItem(STORAGE_KEYS.serverOrder, JSON.stringify(['hub:gone', 'hub:C', 'hub:A']));
    await reorderShell();
    expect(serverButtons()).toEqual(['hub:C', 'hub:A', 'hub:B']);
    drag('hub:B', 'hub:A');
    expect(storedList(STORAGE_KEYS.serverOrder)).toEqual(['hub:C', 'hub:B', 'hub:A']);
  });

  it('scrolls the server box while the pointer nears its edges', async () => {
    await reorderShell();
    const nav = document.querySelector('.sidebar-servers') as HTMLElement;
    nav.getBoundingClientRect = () => ({ top: 100, bottom: 500, left: 0, right: 250, width: 250, height: 400, x: 0, y: 100, toJSON: () => ({}) });
    nav.scrollTop = 100;
    fireEvent.pointerDown(serverButton('hub:A'), { button: 0, clientX: 20, clientY: 300 });
    pointAt(null);
    fireEvent.pointerMove(window, { clientX: 20, clientY: 450 });
    expect(nav.scrollTop).toBe(118);
    fireEvent.pointerMove(window, { clientX: 20, clientY: 150 });
    expect(nav.scrollTop).toBe(100);
    fireEvent.pointerMove(window, { clientX: 20, clientY: 300 });
    expect(nav.scrollTop).toBe(100);
  });
});

describe('pages', () => {
  it('shows nothing in the page area for a page that is gone', async () => {
    const fake = shellFake().answer('listInstances', [instance('solo')]);
    const { user } = await renderShell(fake);
    await user.click(serverButton('personal:solo'));
    await advance();
    expect(screen.getByRole('heading', { level: 1, name: 'Instance solo' })).toBeTruthy();
    fake.answer('listInstances', []);
    act(() => {
      window.dispatchEvent(new Event(WINDOW_EVENTS.instancesChanged));
    });
    await advance();
    expect(screen.queryByRole('heading', { level: 1 })).toBeNull();
    expect(document.querySelector('.drag-region')).not.toBeNull();
  });

  it('starts the splash fade when it mounts', async () => {
    const splash = document.createElement('div');
    splash.id = 'pellux-preboot';
    document.body.append(splash);
    await renderShell();
    await advance(649);
    expect(splash.classList.contains('hide')).toBe(false);
    await advance(1);
    expect(splash.classList.contains('hide')).toBe(true);
    await advance(260);
    expect(splash.isConnected).toBe(false);
  });
});

describe('dialogs', () => {
  it('a press that began inside the dialog and ends on the backdrop does not close it', async () => {
    const { user } = await renderShell();
    await user.click(screen.getByRole('button', { name: 'Serveurs masqués' }));
    const dialog = screen.getByRole('dialog');
    await user.pointer([
      { keys: '[MouseLeft>]', target: dialog },
      { target: document.querySelector('.modal-backdrop')! },
      { keys: '[/MouseLeft]' },
    ]);
    expect(screen.getByRole('dialog')).toBe(dialog);
  });
});

describe('a page that cannot be drawn', () => {
  it('shows one French line in its place, and the menu still opens the other pages', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    // The core types the friend list; a name of another type stands for any fault while drawing.
    const bob = { uuid: 'uuid-bob', username: { x: 1 }, skinUrl: null, online: true };
    const fake = shellFake()
      .answer('listAccounts', [account('me', { uuid: 'uuid-me', active: true })])
      .answer('socialLogin', { uuid: 'uuid-me', username: 'Steve', skinUrl: null, online: true })
      .answer('socialFriends', [{ user: bob, status: 'accepted', direction: null }])
      .answer('socialMessages', [])
      .answer('socialRealtimeUrl', '');
    const { user } = await renderShell(fake);
    await user.click(screen.getByRole('button', { name: /^Amis/ }));
    await advance();
    expect(screen.getByText('Impossible d’afficher cette page.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Paramètres' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Paramètres' })).toBeTruthy();
    expect(screen.queryByText('Impossible d’afficher cette page.')).toBeNull();
  });
});
