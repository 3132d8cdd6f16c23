import { act, fireEvent, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SkinStudioPage } from '../src/pages/SkinStudioPage';
import type { Account } from '../src/records';
import { deferred, installFakeLauncher, type Deferred, type FakeLauncher } from './kit/fakeLauncher';
import { advance, useFakeTimers } from './kit/render';
import { account } from './kit/records';
import { engineModule, liveViewers, resetViewers } from './kit/skins';
import { VIEWER_LENDER, type ViewerLender } from '../ncs/src/borrowedViewer';

// Image decoding answers from a table of data URLs; "held" ones wait for the test.
const sizes = new Map<string, { width: number; height: number }>();
const held = new Map<string, Deferred>();
vi.mock('../src/skins/viewerEngine', async () => (await import('./kit/skins')).engineModule);
vi.mock('../src/pages/skinStudio/decodeImage', () => ({
  decodeImageSize: (url: string) => {
    const hold = held.get(url);
    if (hold) return hold.promise.then(() => sizes.get(url));
    const size = sizes.get(url);
    return size ? Promise.resolve(size) : Promise.reject(new Error('PNG invalide'));
  },
}));

const U = account('u', { uuid: 'uuid-U', active: true });
const V = account('v', { uuid: 'uuid-V', active: true });
const libraryOf = (who: Account) => `pellux-skin-library:${who.uuid}`;
const stored = (who: Account = U) => JSON.parse(localStorage.getItem(libraryOf(who)) ?? 'null');

const url = (tag: string, width = 64, height = width) => {
  const dataUrl = `data:image/png;base64,${btoa(tag)}`;
  sizes.set(dataUrl, { width, height });
  return dataUrl;
};

const addMessage = (fields: Record<string, unknown>) => ({
  source: 'needcoolershoes',
  type: 'pellux-add-skin',
  filename: 'ncrs_skin_20260305_0709.png',
  variant: 'CLASSIC',
  ...fields,
});
const exportMessage = (fields: Record<string, unknown>) => ({
  source: 'needcoolershoes',
  type: 'pellux-export-png',
  filename: 'ncrs_skin_20260305_0709.png',
  ...fields,
});

const frame = () => document.querySelector('iframe.ncs-local-frame') as HTMLIFrameElement;
const toast = () => document.querySelector('.ncs-safe-toast')?.textContent ?? '';

/** Posts `data` to the page as the editor's frame (or another window) would. */
async function post(data: unknown, source: Window | null = frame().contentWindow) {
  await act(async () => {
    window.dispatchEvent(new MessageEvent('message', { data, source }));
  });
  await advance();
}

async function renderStudio(who: Account | null = U, fake: FakeLauncher = installFakeLauncher()) {
  useFakeTimers();
  const view = render(<SkinStudioPage account={who} />);
  await advance();
  return { ...view, fake };
}

beforeEach(() => {
  sizes.clear();
  held.clear();
});

describe('Skin Studio host: page', () => {
  it('frames the editor and shows the loading text until the frame has loaded', async () => {
    await renderStudio();
    const f = frame();
    expect(f.getAttribute('src')).toBe('/ncs/index.html');
    expect(f.getAttribute('title')).toBe('Éditeur Skin Studio');
    expect(f.getAttribute('allow')).toBe('clipboard-read; clipboard-write');
    expect(f.closest('.ncs-local-shell.ncs-local-shell-full')?.parentElement?.className).toBe('ncs-local-page ncs-local-page-full');
    expect(document.querySelector('.ncs-local-loading')?.textContent).toBe('Chargement de Skin Studio…');
    fireEvent.load(f);
    expect(document.querySelector('.ncs-local-loading')).toBeNull();
    expect(toast()).toBe('');
  });
});

describe('Skin Studio host: the editor\'s 3D viewer', () => {
  const lender = () => (window as unknown as Record<string, unknown>)[VIEWER_LENDER] as ViewerLender | undefined;

  it('is lent from the page while it is shown and taken back when the page goes, the frame giving nothing back', async () => {
    resetViewers();
    const view = await renderStudio();
    const host = document.createElement('div');
    const lent = lender()!(host, null);
    expect(host.firstChild).toBe(lent.canvas);
    expect(liveViewers().map((v) => [v.size, v.animations])).toEqual([[engineModule.STUDIO_SIZE, [null]]]);
    view.unmount();
    expect(liveViewers()).toEqual([]);
    expect(host.firstChild).toBeNull();
    expect(lender()).toBeUndefined();
  });

  it('whose frame document went is taken back at the next loan', async () => {
    resetViewers();
    await renderStudio();
    // A document without a window, as the frame's once it has gone.
    const gone = document.implementation.createHTMLDocument('');
    lender()!(gone.body, 1);
    const second = lender()!(document.createElement('div'), 1);
    expect(liveViewers().length).toBe(1);
    second.dispose();
    expect(liveViewers()).toEqual([]);
  });
});

describe('Skin Studio host: additions', () => {
  it('stores the entry last, in stored key order, as compact text; the toast goes 2500 ms later', async () => {
    localStorage.setItem(libraryOf(U), JSON.stringify([{ id: 'old', url: 'x', variant: 'SLIM', active: true, local: true }]));
    await renderStudio();
    vi.setSystemTime(1767225600000);
    const data = url('big', 128);
    await post(addMessage({ filename: 'X.PNG', variant: 'slim', dataUrl: data }));
    expect(toast()).toBe('✓ Ajouté à la bibliothèque');
    const text = localStorage.getItem(libraryOf(U)) ?? '';
    const list = JSON.parse(text);
    expect(list).toHaveLength(2);
    expect(list[0].id).toBe('old');
    const entry = list[1];
    expect(Object.keys(entry)).toEqual(['id', 'url', 'variant', 'active', 'name', 'local', 'resolution']);
    expect(entry).toEqual({ id: entry.id, url: data, variant: 'CLASSIC', active: false, name: 'X', local: true, resolution: 128 });
    expect(entry.id).toMatch(/^local-1767225600000-[0-9a-z]{1,6}$/);
    expect(text).toBe(JSON.stringify(list));
    await advance(2499);
    expect(toast()).toBe('✓ Ajouté à la bibliothèque');
    await advance(1);
    expect(toast()).toBe('');
  });

  it.each([
    ['ncrs_skin_20260305_0709.png', 'ncrs_skin_20260305_0709'],
    ['', 'Skin Studio'],
    [undefined, 'Skin Studio'],
    ['a.png.png', 'a.png'],
    ['.png', ''],
    ['Nuit.Png', 'Nuit'],
    ['sans-extension', 'sans-extension'],
  ])('file name %j gives the name %j', async (filename, name) => {
    await renderStudio();
    await post(addMessage({ filename, dataUrl: url('n') }));
    expect(stored().at(-1).name).toBe(name);
  });

  it.each([
    [64, 64, 64],
    [128, 128, 128],
    [256, 256, 256],
    [512, 512, 512],
    [64, 32, 64],
    [96, 96, 64],
    [1024, 1024, 64],
  ])('a %i×%i image stores resolution %i', async (width, height, resolution) => {
    await renderStudio();
    await post(addMessage({ dataUrl: url(`r${width}x${height}`, width, height) }));
    expect(stored().at(-1).resolution).toBe(resolution);
  });

  it.each([
    ['SLIM', 'SLIM'],
    ['slim', 'CLASSIC'],
    ['CLASSIC', 'CLASSIC'],
    [undefined, 'CLASSIC'],
  ])('variant %j stores %j', async (variant, stored_) => {
    await renderStudio();
    await post(addMessage({ variant, dataUrl: url('v') }));
    expect(stored().at(-1).variant).toBe(stored_);
  });

  it.each([['{'], ['{}'], ['null'], ['"texte"']])('a stored %s becomes a one-entry list', async (value) => {
    localStorage.setItem(libraryOf(U), value);
    await renderStudio();
    await post(addMessage({ dataUrl: url('s') }));
    expect(stored()).toHaveLength(1);
    expect(stored()[0].url).toBe(url('s'));
  });

  it('without an account says so, changes no library, and the toast goes after 2500 ms', async () => {
    localStorage.setItem(libraryOf(U), '[]');
    await renderStudio(null);
    await post(addMessage({ dataUrl: url('a') }));
    expect(toast()).toBe('Connecte un compte Minecraft pour ajouter le skin.');
    expect(Object.keys(localStorage)).toEqual([libraryOf(U)]);
    expect(localStorage.getItem(libraryOf(U))).toBe('[]');
    await advance(2500);
    expect(toast()).toBe('');
  });

  it.each([
    ['an undecodable image', () => {}, 'data:image/png;base64,AAAA', 'Erreur : PNG invalide'],
    [
      'a full storage',
      () =>
        vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
          throw new DOMException('Le stockage est plein', 'QuotaExceededError');
        }),
      '',
      'Erreur : Le stockage est plein',
    ],
  ])('%s shows its error and leaves the library as it was', async (_, arrange, dataUrl, text) => {
    localStorage.setItem(libraryOf(U), '[{"id":"a","url":"u","variant":"CLASSIC","active":false}]');
    await renderStudio();
    arrange();
    await post(addMessage({ dataUrl: dataUrl || url('f') }));
    expect(toast()).toBe(text);
    expect(stored()).toEqual([{ id: 'a', url: 'u', variant: 'CLASSIC', active: false }]);
    await advance(2500);
    expect(toast()).toBe('');
  });

  it('two additions whose decodes settle in reverse order both land', async () => {
    await renderStudio();
    const first = url('first');
    const second = url('second');
    held.set(first, deferred());
    held.set(second, deferred());
    await post(addMessage({ filename: 'un.png', dataUrl: first }));
    await post(addMessage({ filename: 'deux.png', dataUrl: second }));
    held.get(second)!.resolve();
    await advance();
    held.get(first)!.resolve();
    await advance();
    expect(stored().map((e: { name: string }) => e.name)).toEqual(['deux', 'un']);
  });

  it('an addition decoding across an account switch lands in the first account; the next goes to the new one', async () => {
    const view = await renderStudio(U);
    const slow = url('slow');
    held.set(slow, deferred());
    await post(addMessage({ filename: 'lent.png', dataUrl: slow }));
    view.rerender(<SkinStudioPage account={V} />);
    await advance();
    held.get(slow)!.resolve();
    await advance();
    expect(toast()).toBe('✓ Ajouté à la bibliothèque');
    expect(stored(U).map((e: { name: string }) => e.name)).toEqual(['lent']);
    expect(stored(V)).toBeNull();
    await post(addMessage({ filename: 'neuf.png', dataUrl: url('neuf') }));
    expect(stored(V).map((e: { name: string }) => e.name)).toEqual(['neuf']);
    expect(stored(U)).toHaveLength(1);
  });
});

describe('Skin Studio host: exports', () => {
  it('sends the file name and the data URL unchanged; a path shows the toast', async () => {
    const fake = installFakeLauncher().answer('exportSkinPng', '/home/p/skin.png');
    await renderStudio(U, fake);
    const data = url('e');
    await post(exportMessage({ dataUrl: data }));
    expect(fake.callsOf('exportSkinPng')).toEqual([['ncrs_skin_20260305_0709.png', data]]);
    expect(toast()).toBe('✓ PNG exporté');
    await advance(2500);
    expect(toast()).toBe('');
  });

  it.each([[''], [undefined], [null]])('a file name %j is sent as "skin.png"', async (filename) => {
    const fake = installFakeLauncher().answer('exportSkinPng', '/p.png');
    await renderStudio(U, fake);
    await post(exportMessage({ filename, dataUrl: 'data:image/png;base64,QQ==' }));
    expect(fake.callsOf('exportSkinPng')).toEqual([['skin.png', 'data:image/png;base64,QQ==']]);
  });

  it('a cancelled dialog shows nothing; a failure shows its text', async () => {
    const fake = installFakeLauncher().answer('exportSkinPng', null);
    await renderStudio(null, fake);
    await post(exportMessage({ dataUrl: 'data:,' }));
    expect(toast()).toBe('');
    fake.reject('exportSkinPng', 'boom');
    await post(exportMessage({ dataUrl: 'data:,' }));
    expect(toast()).toBe('Erreur : boom');
    fake.handle('exportSkinPng', () => Promise.reject(new Error('Écriture impossible')));
    await post(exportMessage({ dataUrl: 'data:,' }));
    expect(toast()).toBe('Erreur : Écriture impossible');
  });

  it('works without an account', async () => {
    const fake = installFakeLauncher().answer('exportSkinPng', '/p.png');
    await renderStudio(null, fake);
    await post(exportMessage({ dataUrl: 'data:,' }));
    expect(toast()).toBe('✓ PNG exporté');
  });
});

describe('Skin Studio host: what is not looked at', () => {
  it.each([
    ['another source', exportMessage({ source: 'autre', dataUrl: 'data:,' }), 'frame'],
    ['no dataUrl', exportMessage({}), 'frame'],
    ['a dataUrl that is no text', exportMessage({ dataUrl: 42 }), 'frame'],
    ['a text, not an object', JSON.stringify(exportMessage({ dataUrl: 'data:,' })), 'frame'],
    ['another window', exportMessage({ dataUrl: 'data:,' }), 'window'],
    ['no sender window', exportMessage({ dataUrl: 'data:,' }), 'none'],
  ])('%s: no call, no toast, no timer', async (_, data, sender) => {
    const fake = installFakeLauncher().answer('exportSkinPng', '/p.png');
    await renderStudio(U, fake);
    const source = sender === 'frame' ? frame().contentWindow : sender === 'window' ? window : null;
    await post(data, source);
    expect(fake.calls).toEqual([]);
    expect(toast()).toBe('');
    expect(vi.getTimerCount()).toBe(0);
    expect(localStorage.length).toBe(0);
  });

  it('an accepted message of another type changes nothing but starts a clearing timer', async () => {
    const fake = installFakeLauncher().answer('exportSkinPng', '/p.png');
    await renderStudio(U, fake);
    await post(exportMessage({ dataUrl: 'data:,' }));
    await advance(1000);
    await post({ source: 'needcoolershoes', type: 'pellux-other', dataUrl: 'data:,' });
    expect(fake.calls).toHaveLength(1);
    expect(localStorage.length).toBe(0);
    expect(vi.getTimerCount()).toBe(2);
    await advance(1500);
    expect(toast()).toBe('');
  });
});

describe('Skin Studio host: timers and unmount', () => {
  it('a toast shown 2000 ms after another goes 500 ms later, with the first one’s timer', async () => {
    const fake = installFakeLauncher().answer('exportSkinPng', '/p.png');
    await renderStudio(U, fake);
    await post(exportMessage({ dataUrl: 'data:,' }));
    await advance(2000);
    await post(addMessage({ dataUrl: url('a') }));
    expect(toast()).toBe('✓ Ajouté à la bibliothèque');
    await advance(499);
    expect(toast()).toBe('✓ Ajouté à la bibliothèque');
    await advance(1);
    expect(toast()).toBe('');
  });

  it('after unmount a late export answer changes nothing and no timer is left', async () => {
    const fake = installFakeLauncher().hold('exportSkinPng');
    const view = await renderStudio(U, fake);
    await post(exportMessage({ dataUrl: 'data:,' }));
    const answered = fake.deferredCalls('exportSkinPng')[0];
    const messageListeners = vi.spyOn(window, 'removeEventListener');
    view.unmount();
    expect(messageListeners.mock.calls.some(([type]) => type === 'message')).toBe(true);
    answered.resolve('/p.png');
    await advance();
    expect(vi.getTimerCount()).toBe(0);
    await advance(5000);
    expect(toast()).toBe('');
  });

  it('unmount clears a running toast timer', async () => {
    const fake = installFakeLauncher().answer('exportSkinPng', '/p.png');
    const view = await renderStudio(U, fake);
    await post(exportMessage({ dataUrl: 'data:,' }));
    expect(vi.getTimerCount()).toBe(1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
