import { act, renderHook, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { STORAGE_KEYS } from '../src/storage';
import { usePinnedInstances } from '../src/shell/usePinnedInstances';
import { useServerCatalog } from '../src/shell/useServerCatalog';
import { advance, renderShell, shellFake, useFakeTimers } from './kit/render';
import { instance, profile } from './kit/records';

const catalogCalls = (fake: ReturnType<typeof shellFake>) => fake.callsOf('getServerCatalog').length;
const focusWindow = () =>
  act(() => {
    window.dispatchEvent(new Event('focus'));
  });

describe('catalog refresh', () => {
  it('asks with force true at start, on every tick and on focus', async () => {
    const { fake } = await renderShell();
    expect(fake.callsOf('getServerCatalog')).toEqual([[true]]);
    await advance(10000);
    focusWindow();
    await advance();
    expect(fake.callsOf('getServerCatalog')).toEqual([[true], [true], [true]]);
  });

  it('while a fetch never settles, 30 s of ticks and focus events ask nothing more', async () => {
    localStorage.setItem(STORAGE_KEYS.lastGoodCatalog, JSON.stringify([profile('a')]));
    const fake = shellFake().hold('getServerCatalog');
    await renderShell(fake);
    const liveAtStart = fake.callsOf('getServerLiveStatus').length;
    for (let t = 0; t < 3; t += 1) {
      focusWindow();
      await advance(10000);
    }
    expect(catalogCalls(fake)).toBe(1);
    // Only the live-status timer ran: at once and at 10, 20 and 30 s.
    expect(fake.callsOf('getServerLiveStatus').length - liveAtStart).toBe(3);

    fake.deferredCalls('getServerCatalog')[0].resolve({ servers: [profile('a')] });
    await advance();
    focusWindow();
    await advance();
    expect(catalogCalls(fake)).toBe(2);
  });

  it('an empty answer removes the last good catalog and shows "Aucun serveur disponible"', async () => {
    localStorage.setItem(STORAGE_KEYS.lastGoodCatalog, JSON.stringify([profile('a')]));
    await renderShell(shellFake().answer('getServerCatalog', { version: 1, servers: [] }));
    expect(localStorage.getItem(STORAGE_KEYS.lastGoodCatalog)).toBeNull();
    expect(screen.getByText('Aucun serveur disponible')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Serveur a/ })).toBeNull();
  });

  it('an answer without a server list counts as empty', async () => {
    await renderShell(shellFake().answer('getServerCatalog', { version: 1, servers: 'none' }));
    expect(screen.getByText('Aucun serveur disponible')).toBeTruthy();
  });

  it('a failure with nothing stored shows "Catalogue indisponible" and logs it', async () => {
    await renderShell(shellFake().reject('getServerCatalog', 'Services Pellux indisponibles: refusé'));
    expect(screen.getByText('Catalogue indisponible')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('[PELLUX] Catalogue:', 'Services Pellux indisponibles: refusé');
  });

  it('a failure leaves the shown catalog and its stored copy; the next success clears the error', async () => {
    const fake = shellFake().answer('getServerCatalog', { servers: [profile('a')] });
    await renderShell(fake);
    fake.reject('getServerCatalog', 'hors ligne');
    await advance(10000);
    expect(within(screen.getByRole('navigation', { name: 'Navigation' })).getByRole('button', { name: /Serveur a/ })).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.lastGoodCatalog)!)).toHaveLength(1);

    fake.answer('getServerCatalog', { servers: [] });
    await advance(10000);
    expect(screen.getByText('Aucun serveur disponible')).toBeTruthy();
  });

  it('an open page of a profile the catalog dropped returns to home', async () => {
    const fake = shellFake().answer('getServerCatalog', { servers: [profile('a'), profile('b')] });
    const { user } = await renderShell(fake);
    await user.click(within(screen.getByRole('navigation', { name: 'Navigation' })).getByRole('button', { name: /Serveur a/ }));
    expect(screen.getByRole('heading', { level: 1, name: 'Serveur a' })).toBeTruthy();
    fake.answer('getServerCatalog', { servers: [profile('b')] });
    await advance(10000);
    expect(screen.getByRole('heading', { level: 1, name: 'Accueil' })).toBeTruthy();
  });
});

describe('live status', () => {
  it.each([
    { name: 'an equal signature keeps the timer', answer: profile('a'), callsAtStart: 2 },
    { name: 'a new endpoint restarts it', answer: profile('a', { server: { host: 'new.example' } }), callsAtStart: 3 },
  ])('$name', async ({ answer, callsAtStart }) => {
    localStorage.setItem(STORAGE_KEYS.lastGoodCatalog, JSON.stringify([profile('a')]));
    const fake = shellFake().answer('getServerCatalog', { servers: [{ ...answer, name: 'Renommé' }] });
    await renderShell(fake);
    // The timer's first run, the refresh after the first fetch, and a restarted timer's first run.
    expect(fake.callsOf('getServerLiveStatus')).toHaveLength(callsAtStart);
    await advance(10000);
    expect(fake.callsOf('getServerLiveStatus')).toHaveLength(callsAtStart + 2);
  });

  it('a failed server keeps its last status and is logged', async () => {
    const fake = shellFake()
      .answer('getServerCatalog', { servers: [profile('a')] })
      .answer('getServerLiveStatus', { online: true, playersOnline: 4, playersMax: 10 });
    await renderShell(fake);
    fake.reject('getServerLiveStatus', 'ping impossible');
    await advance(10000);
    expect(screen.getByText('4/10 joueurs en ligne')).toBeTruthy();
    expect(console.warn).toHaveBeenCalledWith('[PELLUX] Statut a indisponible', 'ping impossible');
  });

  it('stops while the catalog is empty', async () => {
    const fake = shellFake();
    await renderShell(fake);
    await advance(30000);
    expect(fake.callsOf('getServerLiveStatus')).toEqual([]);
  });
});

describe('direct status of pinned servers', () => {
  it('asks every 15 s, and drops the answers of a run superseded by a new pinned signature', async () => {
    const fake = shellFake()
      .answer('listInstances', [instance('lan', { serverHost: 'lan.example', serverPort: 25565 })])
      .hold('getDirectServerStatus');
    await renderShell(fake);
    expect(fake.callsOf('getDirectServerStatus')).toEqual([['lan.example', 25565]]);
    const first = fake.deferredCalls('getDirectServerStatus')[0];

    fake.answer('listInstances', [instance('lan', { serverHost: 'lan.example', serverPort: 25570 })]);
    act(() => {
      window.dispatchEvent(new Event('pellux:instances-changed'));
    });
    await advance();
    expect(fake.callsOf('getDirectServerStatus')).toEqual([
      ['lan.example', 25565],
      ['lan.example', 25570],
    ]);

    first.resolve({ online: true, playersOnline: 7, playersMax: 20, motd: null });
    await advance();
    expect(screen.queryByText('7/20 joueurs en ligne')).toBeNull();
    expect(within(screen.getByRole('navigation', { name: 'Navigation' })).getByRole('button', { name: /Instance lan/ }).textContent).toContain('Hors ligne');

    fake.deferredCalls('getDirectServerStatus')[1].resolve({ online: true, playersOnline: 2, playersMax: 20 });
    await advance();
    expect(screen.getByText('2/20 joueurs en ligne')).toBeTruthy();

    await advance(15000);
    expect(fake.callsOf('getDirectServerStatus')).toHaveLength(3);
  });

  it('an equal pinned list keeps the timer', async () => {
    const fake = shellFake().answer('listInstances', [instance('lan', { serverHost: 'lan.example' })]);
    await renderShell(fake);
    act(() => {
      window.dispatchEvent(new Event('pellux:instances-changed'));
    });
    await advance();
    expect(fake.callsOf('getDirectServerStatus')).toHaveLength(1);
  });
});

describe('unmount', () => {
  it('clears every timer and listener and drops late answers', async () => {
    localStorage.setItem(STORAGE_KEYS.lastGoodCatalog, JSON.stringify([profile('a')]));
    const fake = shellFake()
      .hold('getServerCatalog')
      .hold('getVersion')
      .hold('listInstances')
      .hold('getServerLiveStatus');
    const { unmount } = await renderShell(fake);
    expect(fake.listenerCount('onModrinthProgress')).toBe(1);
    unmount();
    expect(fake.listenerCount('onModrinthProgress')).toBe(0);
    const before = fake.calls.length;

    fake.deferredCalls('getServerCatalog')[0].resolve({ servers: [] });
    fake.deferredCalls('getVersion')[0].resolve('9.9.9');
    fake.deferredCalls('listInstances')[0].resolve([]);
    for (const d of fake.deferredCalls('getServerLiveStatus')) d.resolve({ online: true });
    focusWindow();
    window.dispatchEvent(new Event('pellux:instances-changed'));
    await advance(60000);
    expect(fake.calls.length).toBe(before);
    // The empty answer came too late to remove the stored catalog.
    expect(localStorage.getItem(STORAGE_KEYS.lastGoodCatalog)).not.toBeNull();
  });
});

describe('refresh at rest', () => {
  it('ticks that answer the same data keep the shown state, so nothing renders again', async () => {
    useFakeTimers();
    shellFake()
      .answer('getServerCatalog', { servers: [profile('a')] })
      .answer('getServerLiveStatus', { online: true, playersOnline: 3, playersMax: 20 })
      .answer('listInstances', [instance('p', { pinned: true, serverHost: 'play.example', serverPort: 25565 })])
      .answer('getDirectServerStatus', { online: true, playersOnline: 1, playersMax: 8, motd: null });
    const { result } = renderHook(() => ({ catalog: useServerCatalog(() => {}), pinned: usePinnedInstances() }));
    await act(async () => {
      await result.current.catalog.catalogTick();
      await result.current.pinned.reloadPinned();
    });
    await advance(15000);
    const shown = { ...result.current.catalog, ...result.current.pinned };
    expect(shown.catalog).toHaveLength(1);
    expect(Object.keys(shown.directStatus)).toEqual(['p']);

    await act(async () => {
      await result.current.catalog.catalogTick();
      await result.current.pinned.reloadPinned();
    });
    await advance(30000);
    const { catalog, liveStatus } = result.current.catalog;
    const { pinned, directStatus } = result.current.pinned;
    expect(catalog).toBe(shown.catalog);
    expect(liveStatus).toBe(shown.liveStatus);
    expect(pinned).toBe(shown.pinned);
    expect(directStatus).toBe(shown.directStatus);
  });
});
