import { act, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { HomePageProps } from '../src/pages/HomePage';
import { STORAGE_KEYS } from '../src/storage';
import { renderShell, shellFake } from './kit/render';
import { profile } from './kit/records';

const home = vi.hoisted(() => ({ props: [] as HomePageProps[] }));

vi.mock('../src/pages/HomePage', () => ({
  HomePage: (props: HomePageProps) => {
    home.props.push(props);
    return null;
  },
}));

describe('what the shell passes to the home page', () => {
  it('the catalog without hidden servers, the live status, and its two actions', async () => {
    localStorage.setItem(STORAGE_KEYS.hiddenServers, JSON.stringify(['hub:b']));
    const fake = shellFake()
      .answer('getServerCatalog', { version: 1, servers: [profile('a'), profile('b'), profile('c')] })
      .handle('getServerLiveStatus', (id) => ({ online: id === 'a', playersOnline: 2, playersMax: 9 }));
    const { user } = await renderShell(fake);
    const props = home.props.at(-1)!;
    expect(props.catalog.map((p) => p.id)).toEqual(['a', 'c']);
    expect(props.liveStatus.a).toEqual({ online: true, playersOnline: 2, playersMax: 9 });

    act(() => props.onOpenServer('c'));
    expect(screen.getByRole('heading', { level: 1, name: 'Serveur c' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Accueil' }));
    act(() => home.props.at(-1)!.onOpenInstances());
    expect(screen.getByRole('heading', { level: 1, name: 'Instances' })).toBeTruthy();
  });
});
