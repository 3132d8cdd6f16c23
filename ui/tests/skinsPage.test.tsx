import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { SkinsPage } from '../src/pages/SkinsPage';
import type { Account } from '../src/records';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, renderSettled } from './kit/render';
import { account } from './kit/records';
import { cutPngBytes, dataUrlOf, pngBytes, pngDataUrl, pngFile, useSkinStubsPerTest } from './kit/skins';

vi.mock('../src/skins/viewerEngine', async () => (await import('./kit/skins')).engineModule);

const steve = account('steve', { uuid: 'uuid-steve', active: true });
const alex = account('alex', { uuid: 'uuid-alex' });

const profileSkin = (id: string, active = false, name: string | null = null) => ({
  id,
  url: `https://textures.example/${id}`,
  variant: 'CLASSIC',
  active,
  name,
});

const stored = (uuid = steve.uuid) => JSON.parse(localStorage.getItem(`pellux-skin-library:${uuid}`) ?? 'null');
const store = (value: unknown, uuid = steve.uuid) =>
  localStorage.setItem(`pellux-skin-library:${uuid}`, typeof value === 'string' ? value : JSON.stringify(value));

async function renderPage(fake: FakeLauncher, who: Account | null = steve) {
  const reload = vi.fn();
  return { ...(await renderSettled(<SkinsPage account={who} onReloadAccounts={reload} />)), reload, fake };
}

const card = (name: string) => screen.getByText(name, { selector: '.skin-library-name' }).closest('.skin-library-card') as HTMLElement;
const notice = () => document.querySelector('.launch-error')?.textContent ?? '';

useSkinStubsPerTest();

describe('skins page: library and profile', () => {
  it('without an account shows the no-account card and calls nothing', async () => {
    const fake = installFakeLauncher();
    await renderPage(fake, null);
    expect(screen.getByText('Aucun compte Minecraft actif')).toBeTruthy();
    expect(fake.calls).toEqual([]);
  });

  it('a first visit mirrors the profile skins in order and selects the active one', async () => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', [
      profileSkin('a'),
      profileSkin('b', true, 'Cape'),
      profileSkin('c'),
    ]);
    await renderPage(fake);
    expect(stored()).toEqual([
      { ...profileSkin('a'), local: true, remoteId: 'a' },
      { ...profileSkin('b', true, 'Cape'), local: true, remoteId: 'b' },
      { ...profileSkin('c'), local: true, remoteId: 'c' },
    ]);
    expect(Object.keys(stored()[0])).toEqual(['id', 'url', 'variant', 'active', 'name', 'local', 'remoteId']);
    expect(card('Cape').className).toContain('selected');
    expect(screen.getByText('SKIN ACTIF')).toBeTruthy();
    expect(screen.getByText('3 skins')).toBeTruthy();

    // A stored entry standing for a profile skin is not mirrored again.
    await renderPage(fake);
    expect(stored()).toHaveLength(3);
  });

  it.each([
    ['TOO_MANY_REQUESTS', 'Minecraft limite temporairement les requêtes. Ta bibliothèque locale reste disponible.'],
    ['HTTP 429', 'Minecraft limite temporairement les requêtes. Ta bibliothèque locale reste disponible.'],
    ['Jeton expiré', 'Minecraft indisponible : Jeton expiré. Ta bibliothèque locale reste disponible.'],
  ])('a profile list failing with %s keeps the library and says why', async (text, expected) => {
    store([{ id: 'local-1', url: pngDataUrl(64, 64), variant: 'CLASSIC', active: true, name: 'Ciel', local: true }]);
    const fake = installFakeLauncher().reject('listMinecraftSkins', text);
    await renderPage(fake);
    expect(notice()).toBe(expected);
    expect(card('Ciel')).toBeTruthy();
    expect(stored()[0].active).toBe(false);
  });

  it.each([
    ['an object', '{}', []],
    ['a null item and items without ids', JSON.stringify([null, 5, { url: 'x' }, { id: 'local-1', url: 'data:image/png;base64,AA', variant: 'SLIM', active: false, local: true, name: 'Ok' }]), ['Ok']],
    ['broken JSON', '[{', []],
  ])('a stored library holding %s shows without a crash', async (_what, text, names) => {
    store(text);
    localStorage.setItem(`pellux-skin-folders:${steve.uuid}`, '[null, {"id":"folder-1","name":"Ciel"}]');
    const fake = installFakeLauncher().answer('listMinecraftSkins', []);
    await renderPage(fake);
    expect([...document.querySelectorAll('.skin-library-name')].map((e) => e.textContent)).toEqual(names);
    expect(screen.getByText('Ciel', { selector: '.skin-folder-chip b' })).toBeTruthy();
  });
});

describe('skins page: import', () => {
  async function importFile(file: File) {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []);
    const page = await renderPage(fake);
    const input = document.querySelector('input[type=file][accept="image/png"]') as HTMLInputElement;
    await page.user.upload(input, file);
    await advance();
    return page;
  }

  it.each([
    ['64×32', pngFile('old.png', 64, 32), 64],
    ['128×128', pngFile('hd.png', 128, 128), 128],
  ])('a %s PNG imports and is added with its resolution and no name key', async (_size, file, resolution) => {
    const { user } = await importFile(file);
    expect(notice()).toBe('');
    expect(screen.getByText('APERÇU', { selector: '.skins-badge' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '＋ Ajouter à la bibliothèque' }));
    const [entry] = stored();
    expect(entry).toMatchObject({ variant: 'CLASSIC', active: false, local: true, resolution });
    expect(entry.id).toMatch(/^local-\d+-[0-9a-z]{1,6}$/);
    expect(entry.url).toMatch(/^data:image\/png;base64,/);
    expect('name' in entry).toBe(false);
    expect(Object.keys(entry)).toEqual(['id', 'url', 'variant', 'active', 'local', 'resolution']);
    expect(card('Skin sans nom').className).toContain('selected');
  });

  it.each([
    ['100×100', pngFile('big.png', 100, 100), 'Dimensions invalides : 100x100. Formats acceptés : 64x64, 128x128, 256x256 ou 512x512.'],
    ['128×64', pngFile('wide.png', 128, 64), 'Dimensions invalides : 128x64. Formats acceptés : 64x64, 128x128, 256x256 ou 512x512.'],
    ['text', new File(['bonjour'], 'note.png', { type: 'image/png' }), 'PNG invalide.'],
    // Its header decodes, but the file stops before its end chunk.
    ['cut', new File([pngBytes(64, 64).slice(0, 40)], 'cut.png', { type: 'image/png' }), 'PNG invalide.'],
    ['trailing bytes', new File([pngBytes(64, 64), 'x'], 'tail.png', { type: 'image/png' }), 'PNG invalide.'],
    // It ends with its end chunk, but its image data stops halfway.
    ['half-data', new File([cutPngBytes(64, 64)], 'half.png', { type: 'image/png' }), 'PNG invalide.'],
  ])('a %s file is refused with its text', async (_what, file, text) => {
    await importFile(file);
    expect(notice()).toBe(text);
    expect(screen.queryByRole('button', { name: '＋ Ajouter à la bibliothèque' })).toBeNull();
  });

  it('a named slim import keeps the trimmed name and the model', async () => {
    const { user } = await importFile(pngFile('a.png', 64, 64));
    await user.type(screen.getByPlaceholderText('Ex. Chevalier, Astronaute'), '  Ciel  ');
    await user.click(screen.getByRole('button', { name: /Alex/ }));
    await user.click(screen.getByRole('button', { name: '＋ Ajouter à la bibliothèque' }));
    expect(stored()[0]).toMatchObject({ name: 'Ciel', variant: 'SLIM' });
  });

  // The field counts whole characters: an emoji as the 40th fits, and nothing past it stays.
  it.each([
    ['an emoji as the 40th character', `${'a'.repeat(39)}😀`, `${'a'.repeat(39)}😀`],
    ['a paste of 45 characters with an emoji across the 40th', `${'a'.repeat(39)}😀bcdef`, `${'a'.repeat(39)}😀`],
    ['an emoji as the 41st character', `${'a'.repeat(40)}😀`, 'a'.repeat(40)],
  ])('the name field takes %s by whole characters', async (_what, typed, name) => {
    const { user } = await importFile(pngFile('a.png', 64, 64));
    const field = screen.getByPlaceholderText('Ex. Chevalier, Astronaute') as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    expect(field.value).toBe(name);
    await user.click(screen.getByRole('button', { name: '＋ Ajouter à la bibliothèque' }));
    expect(stored()[0].name).toBe(name);
  });
});

describe('skins page: apply', () => {
  const hd = { id: 'local-hd', url: pngDataUrl(128, 128), variant: 'CLASSIC', active: false, name: 'HD', local: true, resolution: 128 };

  it('a 128 entry cannot be applied, from the button or the menu', async () => {
    store([hd]);
    const fake = installFakeLauncher().answer('listMinecraftSkins', []);
    const { user } = await renderPage(fake);
    const use = screen.getByRole('button', { name: 'Skin HD · activation indisponible' }) as HTMLButtonElement;
    expect(use.disabled).toBe(true);
    await user.click(within(card('HD')).getByRole('button', { name: 'Options' }));
    const item = screen.getByRole('menuitem', { name: 'HD · non activable' }) as HTMLButtonElement;
    expect(item.disabled).toBe(true);
    expect(item.title).toBe('Activation désactivée pour les skins HD');
    await user.click(item);
    expect(fake.callsOf('applyMinecraftSkin')).toEqual([]);
    expect(fake.callsOf('uploadMinecraftSkin')).toEqual([]);
  });

  it('applies at most once per 3 s: a second apply at 2 s is refused, a third at 3.1 s goes out', async () => {
    const profile = [profileSkin('a', true), profileSkin('b'), profileSkin('c')];
    const fake = installFakeLauncher()
      .answer('listMinecraftSkins', profile)
      .handle('applyMinecraftSkin', (skinId) => profile.map((s) => ({ ...s, active: s.id === skinId })));
    const { user, reload } = await renderPage(fake);
    // Cards are named "Skin actuel" / "Skin sans nom": reach them through their ids.
    const byId = (id: string) => document.querySelectorAll('.skin-library-card')[['a', 'b', 'c'].indexOf(id)] as HTMLElement;
    const apply = async (id: string) => {
      await user.click(within(byId(id)).getByRole('button', { name: 'Options' }));
      await user.click(screen.getByRole('menuitem', { name: 'Appliquer' }));
      await advance();
    };
    const start = Date.now();
    await apply('b');
    expect(fake.callsOf('applyMinecraftSkin')).toEqual([['b', 'https://textures.example/b', 'CLASSIC']]);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(stored().map((e: { active: boolean }) => e.active)).toEqual([false, true, false]);

    await advance(2000 - (Date.now() - start));
    await apply('c');
    expect(notice()).toBe('Patiente quelques secondes avant de changer à nouveau de skin.');
    expect(fake.callsOf('applyMinecraftSkin')).toHaveLength(1);

    await advance(3100 - (Date.now() - start));
    await apply('c');
    expect(fake.callsOf('applyMinecraftSkin')).toHaveLength(2);
    expect(notice()).toBe('');
  });

  it.each([
    ['HTTP 429 Too Many Requests', 'Trop de changements de skin en peu de temps. Minecraft limite temporairement les demandes : réessaie dans quelques minutes.'],
    ['Skin refusé', 'Skin refusé'],
  ])('an upload failing with %s gives its notice and leaves the library', async (text, expected) => {
    const entry = { id: 'local-1', url: pngDataUrl(64, 64), variant: 'SLIM', active: false, name: 'Ciel', local: true, resolution: 64 };
    store([entry]);
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).reject('uploadMinecraftSkin', text);
    const { user } = await renderPage(fake);
    await user.click(screen.getByRole('button', { name: 'Utiliser ce skin' }));
    await advance();
    expect(fake.callsOf('uploadMinecraftSkin')).toEqual([[entry.url, 'SLIM', 'Ciel']]);
    expect(notice()).toBe(expected);
    expect(stored()).toEqual([entry]);
  });

  it.each([
    ['half its file', dataUrlOf(pngBytes(64, 64).slice(0, 40))],
    ['image data that stops short', dataUrlOf(cutPngBytes(64, 64))],
    ['no end chunk', dataUrlOf(pngBytes(64, 64).slice(0, -12))],
  ])('a stored entry with %s is not sent to Minecraft: "PNG invalide."', async (_what, url) => {
    // Stored before the library checked its PNG.
    store([{ id: 'local-1', url, variant: 'CLASSIC', active: false, name: 'Ciel', local: true, resolution: 64 }]);
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).answer('uploadMinecraftSkin', []);
    const { user } = await renderPage(fake);
    await user.click(screen.getByRole('button', { name: 'Utiliser ce skin' }));
    await advance();
    expect(notice()).toBe('PNG invalide.');
    expect(fake.callsOf('uploadMinecraftSkin')).toEqual([]);
  });

  it('a folder move made while an apply awaits its answer survives the answer', async () => {
    const entry = { id: 'local-1', url: pngDataUrl(64, 64), variant: 'CLASSIC', active: false, name: 'Ciel', local: true, resolution: 64 };
    const other = { ...entry, id: 'local-2', name: 'Nuit' };
    store([entry, other]);
    localStorage.setItem(`pellux-skin-folders:${steve.uuid}`, JSON.stringify([{ id: 'folder-1', name: 'Soir' }]));
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).hold('uploadMinecraftSkin');
    const { user } = await renderPage(fake);
    await user.click(screen.getByRole('button', { name: 'Utiliser ce skin' }));
    await user.selectOptions(within(card('Nuit')).getByRole('combobox'), 'folder-1');
    fake.deferredCalls('uploadMinecraftSkin')[0].resolve([{ ...profileSkin('p1', true) }]);
    await advance();
    expect(stored()).toEqual([
      { ...entry, active: true, remoteId: 'p1' },
      { ...other, folderId: 'folder-1' },
    ]);
    expect((within(card('Nuit')).getByRole('combobox') as HTMLSelectElement).value).toBe('folder-1');
  });

  it('switching accounts shows the other library and an apply answering after the switch writes only its own account', async () => {
    const mine = { id: 'local-s', url: pngDataUrl(64, 64), variant: 'CLASSIC', active: false, name: 'De Steve', local: true, resolution: 64 };
    const theirs = { ...mine, id: 'local-a', name: 'De Alex' };
    store([mine]);
    store([theirs], alex.uuid);
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).hold('uploadMinecraftSkin');
    const { user, rerender } = await renderPage(fake);
    await user.click(screen.getByRole('button', { name: 'Utiliser ce skin' }));
    rerender(<SkinsPage account={alex} onReloadAccounts={() => {}} />);
    await advance();
    expect(card('De Alex')).toBeTruthy();
    expect(screen.queryByText('De Steve')).toBeNull();

    fake.deferredCalls('uploadMinecraftSkin')[0].resolve([profileSkin('p1', true)]);
    await advance();
    expect(stored()).toEqual([{ ...mine, active: true, remoteId: 'p1' }]);
    expect(stored(alex.uuid)).toEqual([theirs]);
    expect(screen.queryByText('De Steve')).toBeNull();
    expect(card('De Alex').className).not.toContain('active');
  });
});
