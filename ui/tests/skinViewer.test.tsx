import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { CloudSkinsPage } from '../src/pages/CloudSkinsPage';
import { SkinsPage } from '../src/pages/SkinsPage';
import { stillPicture } from '../src/skins/liveViewers';
import { SkinViewer3D } from '../src/skins/SkinViewer3D';
import * as engine from '../src/skins/viewerEngine';
import { installFakeLauncher } from './kit/fakeLauncher';
import { advance, useFakeTimers } from './kit/render';
import { account } from './kit/records';
import {
  failingUrls,
  heldLoads,
  installSkinStubs,
  liveViewers,
  pngDataUrl,
  resetViewers,
  setInView,
  setReducedMotion,
  stills,
  useSkinStubsPerTest,
  viewers,
} from './kit/skins';

vi.mock('../src/skins/viewerEngine', async () => (await import('./kit/skins')).engineModule);

const steve = account('steve', { uuid: 'uuid-steve', active: true });

async function show(props: { skinUrl: string; variant: string; compact?: boolean; interactive?: boolean }) {
  useFakeTimers();
  const view = render(<SkinViewer3D {...props} />);
  await advance();
  return view;
}

useSkinStubsPerTest();

describe('3D viewer', () => {
  it('creates one full viewer with its settings and reloads the same one with slim arms (any case)', async () => {
    const view = await show({ skinUrl: 'https://t.example/a', variant: 'CLASSIC' });
    expect(viewers).toHaveLength(1);
    expect(viewers[0].size).toEqual({ width: 390, height: 430, zoom: 0.82 });
    expect(viewers[0].animations).toEqual([0.55]);
    expect(screen.getByText(/Glisse pour tourner · molette pour zoomer/)).toBeTruthy();
    view.rerender(<SkinViewer3D skinUrl="https://t.example/a" variant="SLIM" />);
    await advance();
    view.rerender(<SkinViewer3D skinUrl="https://t.example/a" variant="slim" />);
    await advance();
    view.rerender(<SkinViewer3D skinUrl="" variant="CLASSIC" />);
    await advance();
    expect(viewers).toHaveLength(1);
    expect(viewers[0].loads).toEqual([
      { url: 'https://t.example/a', model: 'default' },
      { url: 'https://t.example/a', model: 'slim' },
      { url: 'https://t.example/a', model: 'slim' },
    ]);
  });

  it('a failed load keeps the previous skin; a slow load finishing after a newer one is dropped', async () => {
    const view = await show({ skinUrl: 'https://t.example/a', variant: 'CLASSIC' });
    failingUrls.add('https://t.example/broken');
    view.rerender(<SkinViewer3D skinUrl="https://t.example/broken" variant="CLASSIC" />);
    await advance();
    expect(viewers[0].loads.map((l) => l.url)).toEqual(['https://t.example/a']);

    resetViewers(true);
    const slow = await show({ skinUrl: 'https://t.example/old', variant: 'CLASSIC' });
    slow.rerender(<SkinViewer3D skinUrl="https://t.example/new" variant="CLASSIC" />);
    await advance();
    heldLoads.get('https://t.example/new')![0].resolve();
    await advance();
    heldLoads.get('https://t.example/old')![0].resolve();
    await advance();
    expect(viewers[0].loads.map((l) => l.url)).toEqual(['https://t.example/new']);
  });

  it('a load finishing after the viewer left changes nothing', async () => {
    resetViewers(true);
    const view = await show({ skinUrl: 'https://t.example/a', variant: 'CLASSIC' });
    view.unmount();
    heldLoads.get('https://t.example/a')![0].resolve();
    await advance();
    expect(viewers[0]).toMatchObject({ disposed: true, loads: [] });
  });

  it('with reduced motion sets no animation; turning it off starts the idle one at 0.55', async () => {
    installSkinStubs({ reducedMotion: true });
    await show({ skinUrl: 'https://t.example/a', variant: 'CLASSIC' });
    expect(viewers[0].animations).toEqual([null]);
    setReducedMotion(false);
    await advance();
    expect(viewers[0].animations).toEqual([null, 0.55]);
    setReducedMotion(true);
    await advance();
    expect(viewers[0].animations).toEqual([null, 0.55, null]);
  });

  it('switching between full and compact disposes the viewer and creates one of the other size', async () => {
    const view = await show({ skinUrl: 'https://t.example/a', variant: 'CLASSIC' });
    view.rerender(<SkinViewer3D skinUrl="https://t.example/a" variant="CLASSIC" compact interactive />);
    await advance();
    setInView(true);
    await advance();
    expect(viewers.map((v) => [v.size.width, v.disposed])).toEqual([
      [390, true],
      [220, false],
    ]);
    expect(document.querySelector('.skin-3d-stage')!.className).toBe('skin-3d-stage real compact interactive');
  });

  it('a viewer that cannot start (no WebGL) leaves the page standing', async () => {
    vi.spyOn(engine, 'createViewer').mockImplementation(() => {
      throw new Error('WebGL unavailable');
    });
    await show({ skinUrl: 'https://t.example/a', variant: 'CLASSIC' });
    expect(document.querySelector('.skin-3d-stage')).toBeTruthy();
    expect(document.querySelector('canvas')).toBeNull();
  });
});

describe('WebGL contexts of many cards', () => {
  it('40 library cards hold no live viewer: each shows a still picture drawn once', async () => {
    const entries = Array.from({ length: 40 }, (_, i) => ({
      id: `local-${i}`,
      url: pngDataUrl(64, 64, `s${i}`),
      variant: i % 2 ? 'SLIM' : 'CLASSIC',
      active: false,
      local: true,
    }));
    localStorage.setItem(`pellux-skin-library:${steve.uuid}`, JSON.stringify(entries));
    installFakeLauncher().answer('listMinecraftSkins', []);
    useFakeTimers();
    render(<SkinsPage account={steve} onReloadAccounts={() => {}} />);
    await advance();
    await advance();
    expect(viewers).toHaveLength(1); // the preview
    expect(document.querySelectorAll('.skin-library-thumb img.skin-3d-still')).toHaveLength(40);
    expect(new Set(stills).size).toBe(40);
  });

  it('40 cloud cards in view hold at most 8 live viewers, and a card leaving view disposes its own', async () => {
    const skins = Array.from({ length: 40 }, (_, i) => ({
      filename: `s${i}.png`,
      name: `Skin ${i}`,
      model: 'steve',
      url: `https://cloud.example/s${i}.png`,
      folderId: null,
    }));
    installFakeLauncher()
      .answer('pelluxSkinsMe', { username: 'Pixel' })
      .answer('pelluxSkinsList', skins)
      .answer('pelluxSkinsFolders', [])
      .handle('pelluxSkinsSkinData', (filename) => pngDataUrl(64, 64, filename));
    useFakeTimers();
    render(<CloudSkinsPage account={steve} />);
    await advance();
    setInView(true);
    await advance();
    expect(liveViewers()).toHaveLength(8);
    expect(viewers).toHaveLength(8);
    const cards = [...document.querySelectorAll('.cloud-skin-card .skin-3d-stage')];
    const first = viewers[0];
    setInView(false, [cards[0]]);
    await advance();
    expect(first.disposed).toBe(true);
    // The freed slot goes to a waiting card.
    expect(liveViewers()).toHaveLength(8);
    expect(viewers).toHaveLength(9);
    setInView(false);
    await advance();
    expect(liveViewers()).toHaveLength(0);
  });
});

describe('still pictures', () => {
  it('are kept per address until their text passes the bound; the least recently asked go first', async () => {
    // Three addresses of 3 MiB each: two fit under the bound, three do not.
    const address = (tag: string) => `data:image/png;base64,${tag}${'A'.repeat(3 * 1024 * 1024)}`;
    await stillPicture(address('a'), 'default');
    await stillPicture(address('b'), 'default');
    await stillPicture(address('a'), 'default');
    await stillPicture(address('c'), 'default');
    expect(stills.map((src) => src.slice(22, 23))).toEqual(['a', 'b', 'c']);
    await stillPicture(address('a'), 'default');
    await stillPicture(address('c'), 'default');
    await stillPicture(address('b'), 'default');
    expect(stills.map((src) => src.slice(22, 23))).toEqual(['a', 'b', 'c', 'b']);
  });
});
