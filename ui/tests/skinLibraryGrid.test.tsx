import { screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { SkinsPage } from '../src/pages/SkinsPage';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, multiClick, pressTwiceAtOnce, renderSettled, setupUser } from './kit/render';
import { account } from './kit/records';
import { dataUrlAs, WEBP_BYTES } from './kit/pictures';
import { cutPngBytes, dataUrlOf, pngBytes, pngDataUrl, useSkinStubsPerTest } from './kit/skins';

vi.mock('../src/skins/viewerEngine', async () => (await import('./kit/skins')).engineModule);

const steve = account('steve', { uuid: 'uuid-steve', active: true });
const LIBRARY = `pellux-skin-library:${steve.uuid}`;
const FOLDERS = `pellux-skin-folders:${steve.uuid}`;

const entry = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  url: pngDataUrl(64, 64, id),
  variant: 'CLASSIC',
  active: false,
  name: id,
  local: true,
  resolution: 64,
  ...fields,
});

const stored = () => JSON.parse(localStorage.getItem(LIBRARY) ?? 'null');
const storedFolders = () => JSON.parse(localStorage.getItem(FOLDERS) ?? 'null');

async function renderGrid(entries: unknown[], folders: unknown[] = [], fake: FakeLauncher = installFakeLauncher()) {
  localStorage.setItem(LIBRARY, JSON.stringify(entries));
  localStorage.setItem(FOLDERS, JSON.stringify(folders));
  if (!fake.calls.length) fake.answer('listMinecraftSkins', []);
  const { user } = await renderSettled(<SkinsPage account={steve} onReloadAccounts={() => {}} />);
  return { user, fake };
}

const names = () => [...document.querySelectorAll('.skin-library-name')].map((e) => e.textContent);
const card = (name: string) =>
  screen.getByText(name, { selector: '.skin-library-name' }).closest('.skin-library-card') as HTMLElement;
const notice = () => document.querySelector('.launch-error')?.textContent ?? '';
const filterButton = (label: string) => screen.getByRole('button', { name: label });

async function openMenu(user: ReturnType<typeof setupUser>, name: string) {
  await user.click(within(card(name)).getByRole('button', { name: 'Options' }));
  return screen.getByRole('menu');
}

useSkinStubsPerTest();

describe('library folders', () => {
  it('a blank name creates nothing; a new folder becomes the filter and shows no entries', async () => {
    const { user } = await renderGrid([entry('Ciel')]);
    const field = screen.getByPlaceholderText('Nouveau dossier de skins…');
    await user.type(field, '   {Enter}');
    expect(storedFolders()).toEqual([]);
    await user.type(field, ' Soir {Enter}');
    const [folder] = storedFolders();
    expect(folder).toEqual({ id: expect.stringMatching(/^folder-\d+-[0-9a-z]{1,4}$/), name: 'Soir' });
    expect((field as HTMLInputElement).value).toBe('');
    expect(document.querySelector('.skin-folder-chip.active b')?.textContent).toBe('Soir');
    expect(names()).toEqual([]);
  });

  it.each([
    ['c.jpg', 'image/jpeg'],
    ['c.webp', 'image/webp'],
    ['C.JPEG', 'image/jpeg'],
    ['couverture', ''],
  ])('a cut PNG named %s is refused as a cover; a whole WEBP then is stored and clears the refusal', async (name, type) => {
    const { user } = await renderGrid([entry('Ciel')], [{ id: 'folder-1', name: 'Soir' }]);
    await setupUser({ anyFile: true }).upload(screen.getByLabelText('Couverture de Soir'), new File([cutPngBytes(8, 8)], name, { type }));
    await advance();
    expect(notice()).toBe('PNG invalide.');
    expect(storedFolders()).toEqual([{ id: 'folder-1', name: 'Soir' }]);
    await user.upload(screen.getByLabelText('Couverture de Soir'), new File([WEBP_BYTES], 'c.webp', { type: 'image/webp' }));
    await advance();
    expect(storedFolders()).toEqual([{ id: 'folder-1', name: 'Soir', cover: dataUrlAs('image/webp', WEBP_BYTES) }]);
    expect(notice()).toBe('');
  });

  it('a cover PNG cut before its end chunk is refused with "PNG invalide."; a whole one is stored', async () => {
    const { user } = await renderGrid([entry('Ciel')], [{ id: 'folder-1', name: 'Soir' }]);
    const whole = pngBytes(8, 8);
    await user.upload(screen.getByLabelText('Couverture de Soir'), new File([cutPngBytes(8, 8)], 'c.png', { type: 'image/png' }));
    await advance();
    expect(notice()).toBe('PNG invalide.');
    expect(storedFolders()).toEqual([{ id: 'folder-1', name: 'Soir' }]);
    await user.upload(screen.getByLabelText('Couverture de Soir'), new File([whole], 'c.png', { type: 'image/png' }));
    await advance();
    expect(storedFolders()).toEqual([{ id: 'folder-1', name: 'Soir', cover: dataUrlOf(whole) }]);
  });

  it('deleting a folder of three after confirming files them under "Non classés" with "Tous" active; cancelling keeps it', async () => {
    const folder = { id: 'folder-1', name: 'Soir' };
    const { user } = await renderGrid(
      [entry('A', { folderId: 'folder-1' }), entry('B', { folderId: 'folder-1' }), entry('C', { folderId: 'folder-1' })],
      [folder],
    );
    await user.click(screen.getByText('Soir', { selector: 'b' }));
    expect(filterButton('Non classés · 0')).toBeTruthy();

    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await user.click(screen.getByRole('button', { name: 'Supprimer Soir' }));
    expect(confirm).toHaveBeenCalledWith('Supprimer « Soir » ? Les skins retourneront dans la bibliothèque.');
    expect(storedFolders()).toEqual([folder]);

    confirm.mockReturnValue(true);
    await user.click(screen.getByRole('button', { name: 'Supprimer Soir' }));
    expect(storedFolders()).toEqual([]);
    expect(stored().map((e: object) => 'folderId' in e)).toEqual([false, false, false]);
    expect(filterButton('Non classés · 3')).toBeTruthy();
    expect(filterButton('Tous · 3').className).toContain('active');
  });

  it('renames a folder through its dialog; Escape closes without saving', async () => {
    const { user } = await renderGrid([], [{ id: 'folder-1', name: 'Soir' }]);
    await user.click(screen.getByRole('button', { name: 'Renommer Soir' }));
    const dialog = screen.getByRole('dialog', { name: 'Renommer le dossier' });
    expect(document.activeElement).toBe(within(dialog).getByPlaceholderText('Ex. Ancien Ordre'));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Renommer Soir' }));

    await user.click(screen.getByRole('button', { name: 'Renommer Soir' }));
    const field = within(screen.getByRole('dialog')).getByPlaceholderText('Ex. Ancien Ordre');
    await user.clear(field);
    expect((screen.getByRole('button', { name: 'Enregistrer' }) as HTMLButtonElement).disabled).toBe(true);
    await user.type(field, ' Aube {Enter}');
    expect(storedFolders()).toEqual([{ id: 'folder-1', name: 'Aube' }]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('entry menu', () => {
  it('opens with Enter, moves with the arrows, and Escape gives focus back to "•••"', async () => {
    const { user } = await renderGrid([entry('Ciel')]);
    const more = within(card('Ciel')).getByRole('button', { name: 'Options' });
    more.focus();
    await user.keyboard('{Enter}');
    const items = within(screen.getByRole('menu')).getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual([
      'Appliquer',
      'Modifier',
      'Renommer',
      'Envoyer sur le cloud',
      'Dupliquer',
      'Télécharger le PNG',
      'Supprimer',
    ]);
    expect(document.activeElement).toBe(items[0]);
    await user.keyboard('{ArrowDown}{ArrowDown}');
    expect(document.activeElement).toBe(items[2]);
    await user.keyboard('{ArrowUp}{ArrowUp}{ArrowUp}');
    expect(document.activeElement).toBe(items[6]);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(more);
  });

  it('"Ciel" duplicates as "Ciel - copie" in its folder, not active; an unnamed one as "Skin - copie"', async () => {
    const ciel = entry('Ciel', { active: true, folderId: 'folder-1', remoteId: 'p1' });
    const { user } = await renderGrid([ciel, entry('x', { name: undefined })], [{ id: 'folder-1', name: 'Soir' }]);
    await openMenu(user, 'Ciel');
    await user.click(screen.getByRole('menuitem', { name: 'Dupliquer' }));
    const copy = stored()[2];
    expect(copy).toEqual({ ...ciel, id: expect.stringMatching(/^local-/), active: false, name: 'Ciel - copie' });
    expect(card('Ciel - copie').className).toContain('selected');
    expect(card('Ciel - copie').className).not.toContain(' active');
    expect(screen.queryByRole('menu')).toBeNull();

    await openMenu(user, 'Skin sans nom');
    await user.click(screen.getByRole('menuitem', { name: 'Dupliquer' }));
    expect(stored()[3].name).toBe('Skin - copie');
  });

  it.each([
    ['a/b:c?d', 'a_b_c_d.png'],
    ['x\\\\y**"z"<>|', 'x_y_z_.png'],
    [undefined, 'skin.png'],
  ])('saves %s as %s', async (name, file) => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).answer('exportSkinPng', null);
    const e = entry('e1', { name });
    const { user } = await renderGrid([e], [], fake);
    await openMenu(user, name ?? 'Skin sans nom');
    await user.click(screen.getByRole('menuitem', { name: 'Télécharger le PNG' }));
    await advance();
    expect(fake.callsOf('exportSkinPng')).toEqual([[file, e.url]]);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('two presses of "Télécharger le PNG" or "↻ Actualiser" before the page draws again send one request each', async () => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).hold('exportSkinPng');
    const { user } = await renderGrid([entry('Ciel')], [], fake);
    await openMenu(user, 'Ciel');
    await pressTwiceAtOnce(screen.getByRole('menuitem', { name: 'Télécharger le PNG' }));
    expect(fake.callsOf('exportSkinPng')).toHaveLength(1);
    fake.hold('listMinecraftSkins');
    await pressTwiceAtOnce(screen.getByRole('button', { name: '↻ Actualiser' }));
    expect(fake.callsOf('listMinecraftSkins')).toHaveLength(2);
  });

  it('fetches a texture address itself and reports a failed reply with its status', async () => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).answer('exportSkinPng', null);
    const fetchMock = vi.fn(async () => new Response('', { status: 404 }));
    vi.stubGlobal('fetch', fetchMock);
    const { user } = await renderGrid([entry('Web', { url: 'https://textures.example/web' })], [], fake);
    await openMenu(user, 'Web');
    await user.click(screen.getByRole('menuitem', { name: 'Télécharger le PNG' }));
    await advance();
    expect(fetchMock).toHaveBeenCalledWith('https://textures.example/web');
    expect(notice()).toBe('Téléchargement impossible (404)');
    expect(fake.callsOf('exportSkinPng')).toEqual([]);
  });

  it('renaming a stored entry to blanks removes its name key; a shown-only profile skin is renamed by the core', async () => {
    const fake = installFakeLauncher()
      .answer('listMinecraftSkins', [{ id: 'p9', url: 'https://t.example/p9', variant: 'CLASSIC', active: false, name: null }])
      .answer('renameMinecraftSkin', null);
    localStorage.setItem(LIBRARY, JSON.stringify([entry('Ciel')]));
    const { user } = await renderSettled(<SkinsPage account={steve} onReloadAccounts={() => {}} />);
    // The profile skin got mirrored: make it shown-only by storing only Ciel again.
    localStorage.setItem(LIBRARY, JSON.stringify([entry('Ciel')]));

    await openMenu(user, 'Ciel');
    await user.click(screen.getByRole('menuitem', { name: 'Renommer' }));
    const field = within(screen.getByRole('dialog', { name: 'Nom du skin' })).getByPlaceholderText('Nom du skin');
    await user.clear(field);
    await user.type(field, '   {Enter}');
    expect('name' in stored()[0]).toBe(false);
    expect(names()[0]).toBe('Skin sans nom');
    expect(fake.callsOf('renameMinecraftSkin')).toEqual([]);
  });

  it('two presses of the rename of a shown-only profile skin before the page draws again rename once', async () => {
    const p2 = { id: 'p2', url: 'https://t.example/p2', variant: 'CLASSIC', active: false, name: null };
    const fake = installFakeLauncher()
      .answer('listMinecraftSkins', [])
      .answer('uploadMinecraftSkin', [{ ...p2, id: 'p1', active: true }, p2])
      .hold('renameMinecraftSkin');
    const { user } = await renderGrid([entry('Ciel')], [], fake);
    await user.click(screen.getByRole('button', { name: 'Utiliser ce skin' }));
    await advance();
    await openMenu(user, 'Skin sans nom');
    await user.click(screen.getByRole('menuitem', { name: 'Renommer' }));
    await user.type(screen.getByPlaceholderText('Nom du skin'), 'Cape');
    await pressTwiceAtOnce(screen.getByPlaceholderText('Nom du skin').closest('form') as HTMLFormElement);
    expect(fake.callsOf('renameMinecraftSkin')).toEqual([['p2', 'Cape']]);
  });

  it('a shown-only profile skin is renamed by the core then refreshed; a refusal keeps the dialog open', async () => {
    const p2 = { id: 'p2', url: 'https://t.example/p2', variant: 'CLASSIC', active: false, name: null };
    const fake = installFakeLauncher()
      .answer('listMinecraftSkins', [])
      // The profile answers a skin that no stored entry stands for: it is shown, not stored.
      .answer('uploadMinecraftSkin', [{ ...p2, id: 'p1', active: true }, p2])
      .reject('renameMinecraftSkin', 'Nom refusé');
    const { user } = await renderGrid([entry('Ciel')], [], fake);
    await user.click(screen.getByRole('button', { name: 'Utiliser ce skin' }));
    await advance();
    expect(names()).toEqual(['Ciel', 'Skin sans nom']);
    expect(stored()).toHaveLength(1);

    await openMenu(user, 'Skin sans nom');
    await user.click(screen.getByRole('menuitem', { name: 'Renommer' }));
    await user.type(screen.getByPlaceholderText('Nom du skin'), 'Cape{Enter}');
    await advance();
    expect(fake.callsOf('renameMinecraftSkin')).toEqual([['p2', 'Cape']]);
    expect(notice()).toBe('Nom refusé');
    expect(screen.getByRole('dialog', { name: 'Nom du skin' })).toBeTruthy();

    fake.answer('renameMinecraftSkin', null).answer('listMinecraftSkins', [{ ...p2, name: 'Cape' }]);
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.callsOf('listMinecraftSkins')).toHaveLength(2);
    expect(names()).toContain('Cape');
  });

  it('a shown-only profile skin cannot be deleted', async () => {
    const p2 = { id: 'p2', url: 'https://t.example/p2', variant: 'CLASSIC', active: false, name: 'Distant' };
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).answer('uploadMinecraftSkin', [p2]);
    const { user } = await renderGrid([entry('Ciel')], [], fake);
    await user.click(screen.getByRole('button', { name: 'Utiliser ce skin' }));
    await advance();
    await openMenu(user, 'Distant');
    await user.click(screen.getByRole('menuitem', { name: 'Supprimer' }));
    expect(notice()).toBe(
      'Le skin actif Minecraft ne peut pas être supprimé de la bibliothèque distante. Duplique-le d’abord si tu veux une copie locale.',
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(names()).toContain('Distant');
  });

  it('deletes a stored entry after confirming; "Non, garder" keeps it', async () => {
    const { user } = await renderGrid([entry('Ciel'), entry('Nuit')]);
    await openMenu(user, 'Ciel');
    await user.click(screen.getByRole('menuitem', { name: 'Supprimer' }));
    expect(screen.getByRole('dialog', { name: 'Supprimer « Ciel » ?' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Non, garder' }));
    expect(names()).toEqual(['Ciel', 'Nuit']);
    await openMenu(user, 'Ciel');
    await user.click(screen.getByRole('menuitem', { name: 'Supprimer' }));
    await user.click(screen.getByRole('button', { name: 'Oui, supprimer' }));
    expect(names()).toEqual(['Nuit']);
    expect(stored().map((e: { id: string }) => e.id)).toEqual(['Nuit']);
  });
});

describe('sending to the cloud', () => {
  it('the second click of a double click sends nothing once the first send ended; a later press sends', async () => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).answer('pelluxSkinsUpload', {});
    await renderGrid([entry('Ciel')], [], fake);
    const button = within(card('Ciel')).getByRole('button', { name: /Envoyer sur le cloud/ });
    await multiClick(button, 2);
    expect(fake.callsOf('pelluxSkinsUpload')).toHaveLength(1);
    await multiClick(button, 1);
    expect(fake.callsOf('pelluxSkinsUpload')).toHaveLength(2);
  });

  it('disables every cloud button during a send, then reads "✓ Envoyé" for 1.6 s', async () => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).hold('pelluxSkinsUpload');
    const ciel = entry('Ciel', { variant: 'SLIM' });
    const { user } = await renderGrid([ciel, entry('Nuit')], [], fake);
    await user.click(within(card('Ciel')).getByRole('button', { name: /Envoyer sur le cloud/ }));
    // The upload leaves once the PNG is checked whole.
    await advance();
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('.skin-cloud-send')];
    expect(buttons.map((b) => b.disabled)).toEqual([true, true]);
    expect(buttons[0].querySelector('.stable-label-text')?.textContent).toBe('Envoi…');
    expect(fake.callsOf('pelluxSkinsUpload')).toEqual([[ciel.url, 'Ciel', 'alex']]);

    fake.deferredCalls('pelluxSkinsUpload')[0].resolve({});
    await advance();
    expect(buttons.map((b) => b.disabled)).toEqual([false, false]);
    expect(buttons[0].className).toContain('sent');
    expect(buttons[0].querySelector('.stable-label-text')?.textContent).toBe('✓ Envoyé');
    await advance(1599);
    expect(buttons[0].className).toContain('sent');
    await advance(1);
    expect(buttons[0].className).not.toContain('sent');
  });

  it.each([
    ['Connecte ton compte Pellux Skins dans le launcher.', 'Connecte-toi d’abord à Pellux Cloud, puis réessaie.'],
    ['Skin trop lourd (15 Mo max).', 'Skin trop lourd (15 Mo max).'],
  ])('a send refused with %s reads %s', async (text, expected) => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).reject('pelluxSkinsUpload', text);
    const { user } = await renderGrid([entry('Ciel')], [], fake);
    await user.click(within(card('Ciel')).getByRole('button', { name: /Envoyer sur le cloud/ }));
    await advance();
    expect(notice()).toBe(expected);
  });

  it('a texture address goes through the core as data; an unnamed skin takes the account name', async () => {
    const texture = pngDataUrl(64, 64, 'x');
    const fake = installFakeLauncher()
      .answer('listMinecraftSkins', [])
      .answer('pelluxSkinsUrlData', texture)
      .answer('pelluxSkinsUpload', {});
    const { user } = await renderGrid([entry('x', { name: undefined, url: 'https://t.example/x' })], [], fake);
    await user.click(within(card('Skin sans nom')).getByRole('button', { name: /Envoyer sur le cloud/ }));
    await advance();
    expect(fake.callsOf('pelluxSkinsUrlData')).toEqual([['https://t.example/x']]);
    expect(fake.callsOf('pelluxSkinsUpload')).toEqual([[texture, 'steve', 'steve']]);
  });

  // An entry stored before the library checked its PNG, or a texture the core fetched, may be cut.
  it.each([
    ['a stored entry with half its file', { url: dataUrlOf(pngBytes(64, 64).slice(0, 40)) }, null],
    ['a stored entry whose image data stops short', { url: dataUrlOf(cutPngBytes(64, 64)) }, null],
    ['a stored entry without its end chunk', { url: dataUrlOf(pngBytes(64, 64).slice(0, -12)) }, null],
    ['a texture fetched without its end chunk', { url: 'https://t.example/x' }, dataUrlOf(pngBytes(64, 64).slice(0, -12))],
  ])('%s is refused with "PNG invalide." before any upload', async (_what, fields, fetched) => {
    const fake = installFakeLauncher().answer('listMinecraftSkins', []).answer('pelluxSkinsUpload', {});
    if (fetched) fake.answer('pelluxSkinsUrlData', fetched);
    const { user } = await renderGrid([entry('Ciel', fields)], [], fake);
    await user.click(within(card('Ciel')).getByRole('button', { name: /Envoyer sur le cloud/ }));
    await advance();
    expect(notice()).toBe('PNG invalide.');
    expect(fake.callsOf('pelluxSkinsUpload')).toEqual([]);
  });
});
