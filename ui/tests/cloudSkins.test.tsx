import { fireEvent, screen, within } from '@testing-library/react';
import type { UserEvent } from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { CloudSkinsPage } from '../src/pages/CloudSkinsPage';
import type { Account } from '../src/records';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, multiClick, pressTwiceAtOnce, renderSettled, setupUser } from './kit/render';
import { account } from './kit/records';
import { JPEG_BYTES } from './kit/pictures';
import { cutPngBytes, dataUrlOf, pngBytes, pngDataUrl, pngFile, useSkinStubsPerTest } from './kit/skins';

vi.mock('../src/skins/viewerEngine', async () => (await import('./kit/skins')).engineModule);

const steve = account('steve', { uuid: 'uuid-steve', active: true });
const LIBRARY = `pellux-skin-library:${steve.uuid}`;

const cloudSkin = (filename: string, fields: Record<string, unknown> = {}) => ({
  filename,
  name: filename.replace('.png', ''),
  model: 'steve',
  url: `https://cloud.example/${filename}`,
  folderId: null,
  ...fields,
});

function signedIn(skins: unknown[], folders: unknown[] = []): FakeLauncher {
  return installFakeLauncher()
    .answer('pelluxSkinsMe', { username: 'Pixel' })
    .answer('pelluxSkinsList', skins)
    .answer('pelluxSkinsFolders', folders)
    .handle('pelluxSkinsSkinData', (filename) => pngDataUrl(64, 64, filename));
}

async function renderCloud(fake: FakeLauncher, who: Account | null = steve) {
  return { ...(await renderSettled(<CloudSkinsPage account={who} />)), fake };
}

const errorBox = () => document.querySelector('.error-box')?.textContent ?? '';
const skinCard = (name: string) => screen.getByText(name, { selector: '.cloud-skin-name' }).closest('.cloud-skin-card') as HTMLElement;
const gridNames = () => [...document.querySelectorAll('.cloud-skin-name')].map((e) => e.textContent);
const stored = () => JSON.parse(localStorage.getItem(LIBRARY) ?? 'null');

useSkinStubsPerTest();

describe('cloud page: account', () => {
  it('signed out shows the sign-in card and lists nothing', async () => {
    const fake = installFakeLauncher().answer('pelluxSkinsMe', null);
    await renderCloud(fake);
    expect(screen.getByRole('heading', { name: 'Connecte ta bibliothèque' })).toBeTruthy();
    expect(screen.getByText('Même compte que sur Pellux Skins · session sécurisée par Windows')).toBeTruthy();
    expect(fake.calls.map((c) => c.method)).toEqual(['pelluxSkinsMe']);
  });

  it('while a slow service answers, the page shows its head and a loading line', async () => {
    const fake = installFakeLauncher().hold('pelluxSkinsMe');
    await renderCloud(fake);
    expect(screen.getByText('PELLUX CLOUD')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Skins en ligne' })).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('Chargement…');
    fake.deferredCalls('pelluxSkinsMe')[0].resolve(null);
    await advance();
    expect(screen.queryByText('Chargement…')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Connecte ta bibliothèque' })).toBeTruthy();
  });

  it('different passwords stop the creation without a command', async () => {
    const fake = installFakeLauncher().answer('pelluxSkinsMe', null);
    const { user } = await renderCloud(fake);
    await user.click(screen.getByRole('button', { name: 'Pas encore de compte ? · Créer un compte' }));
    await user.type(screen.getByLabelText('Email'), 'pixel@example.org');
    await user.type(screen.getByLabelText('Pseudo'), 'Pixel');
    await user.type(screen.getByLabelText('Mot de passe'), 'motdepasse1');
    await user.type(screen.getByLabelText('Confirmer le mot de passe'), 'motdepasse2');
    await user.click(screen.getByRole('button', { name: 'Créer mon compte' }));
    expect(errorBox()).toBe('Les mots de passe ne correspondent pas.');
    expect(fake.calls.map((c) => c.method)).toEqual(['pelluxSkinsMe']);
  });

  it('signs in, lists the skins, and after sign-out and a new sign-in the filter is "Tous les skins"', async () => {
    const fake = installFakeLauncher()
      .answer('pelluxSkinsMe', null)
      .hold('pelluxSkinsLogin')
      .answer('pelluxSkinsList', [cloudSkin('a.png', { folderId: 'f1' }), cloudSkin('b.png')])
      .answer('pelluxSkinsFolders', [{ id: 'f1', name: 'Soir', coverUrl: null }])
      .handle('pelluxSkinsSkinData', (f) => pngDataUrl(64, 64, f))
      .answer('pelluxSkinsLogout', null);
    const { user } = await renderCloud(fake);
    await user.type(screen.getByLabelText('Email ou pseudo'), 'pixel');
    await user.type(screen.getByLabelText('Mot de passe'), 'secret-123');
    await user.click(screen.getByRole('button', { name: 'Se connecter' }));
    const submit = document.querySelector<HTMLButtonElement>('.cloud-login-submit')!;
    expect(submit.disabled).toBe(true);
    expect(submit.querySelector('.stable-label-text')?.textContent).toBe('Connexion…');
    fake.deferredCalls('pelluxSkinsLogin')[0].resolve({ username: 'Pixel' });
    await advance();
    expect(fake.callsOf('pelluxSkinsLogin')).toEqual([['pixel', 'secret-123']]);
    expect(fake.calls.map((c) => c.method).slice(1, 4)).toEqual(['pelluxSkinsLogin', 'pelluxSkinsList', 'pelluxSkinsFolders']);
    expect(screen.getByText(/Connecté en tant que/).textContent).toBe('Connecté en tant que Pixel · 2 skins');
    expect(gridNames()).toEqual(['a', 'b']);

    await user.click(screen.getByText('Soir', { selector: '.cloud-folder-main b' }));
    expect(gridNames()).toEqual(['a']);
    await user.click(screen.getByRole('button', { name: 'Déconnexion' }));
    await advance();
    expect(screen.getByRole('heading', { name: 'Connecte ta bibliothèque' })).toBeTruthy();

    fake.answer('pelluxSkinsLogin', { username: 'Autre' }).answer('pelluxSkinsList', [cloudSkin('c.png')]).answer('pelluxSkinsFolders', []);
    await user.type(screen.getByLabelText('Email ou pseudo'), '{Control>}a{/Control}autre');
    await user.type(screen.getByLabelText('Mot de passe'), 'secret-456');
    await user.click(screen.getByRole('button', { name: 'Se connecter' }));
    await advance();
    expect(screen.getByRole('button', { name: /Tous les skins/ }).className).toContain('active');
    expect(gridNames()).toEqual(['c']);
  });

  it('a refused sign-in shows the service text and stays signed out', async () => {
    const fake = installFakeLauncher().answer('pelluxSkinsMe', null).reject('pelluxSkinsLogin', 'Identifiants invalides');
    const { user } = await renderCloud(fake);
    await user.type(screen.getByLabelText('Email ou pseudo'), 'pixel');
    await user.type(screen.getByLabelText('Mot de passe'), 'x');
    await user.click(screen.getByRole('button', { name: 'Se connecter' }));
    await advance();
    expect(errorBox()).toBe('Identifiants invalides');
    expect(screen.getByRole('heading', { name: 'Connecte ta bibliothèque' })).toBeTruthy();
  });
});

describe('cloud page: one request per action', () => {
  const soir = { id: 'f1', name: 'Soir', coverUrl: null };
  const form = (selector: string) => document.querySelector(selector) as HTMLFormElement;
  const dialogButton = (name: string) => within(screen.getByRole('dialog')).getByRole('button', { name });

  it.each([
    ['the sign-in', 'pelluxSkinsLogin', false, async (user: UserEvent) => {
      await user.type(screen.getByLabelText('Email ou pseudo'), 'pixel');
      await user.type(screen.getByLabelText('Mot de passe'), 'secret-123');
      return form('.cloud-login-form');
    }],
    ['the account creation', 'pelluxSkinsRegister', false, async (user: UserEvent) => {
      await user.click(screen.getByRole('button', { name: 'Pas encore de compte ? · Créer un compte' }));
      await user.type(screen.getByLabelText('Email'), 'pixel@example.org');
      await user.type(screen.getByLabelText('Pseudo'), 'Pixel');
      await user.type(screen.getByLabelText('Mot de passe'), 'motdepasse1');
      await user.type(screen.getByLabelText('Confirmer le mot de passe'), 'motdepasse1');
      return form('.cloud-login-form');
    }],
    ['"＋ Dossier"', 'pelluxSkinsFolderCreate', true, async (user: UserEvent) => {
      await user.type(screen.getByPlaceholderText('Nouveau dossier…'), 'Neuf');
      return form('.cloud-folder-create');
    }],
    ['"Télécharger"', 'exportSkinPng', true, async () => within(skinCard('a')).getByRole('button', { name: 'Télécharger' })],
    ['"Déconnexion"', 'pelluxSkinsLogout', true, async () => screen.getByRole('button', { name: 'Déconnexion' })],
    ['the folder rename', 'pelluxSkinsFolderRename', true, async (user: UserEvent) => {
      await user.click(screen.getByRole('button', { name: 'Renommer Soir' }));
      return dialogButton('Enregistrer').closest('form') as HTMLFormElement;
    }],
    ['the folder deletion', 'pelluxSkinsFolderDelete', true, async (user: UserEvent) => {
      await user.click(screen.getByRole('button', { name: 'Supprimer Soir' }));
      return dialogButton('Supprimer le dossier');
    }],
    ['the skin deletion', 'pelluxSkinsDelete', true, async (user: UserEvent) => {
      await user.click(within(skinCard('a')).getByRole('button', { name: 'Supprimer' }));
      return dialogButton('Supprimer');
    }],
  ] as const)('two presses of %s before the page draws again send one request', async (_what, method, signedInFirst, arrange) => {
    const fake = (signedInFirst ? signedIn([cloudSkin('a.png')], [soir]) : installFakeLauncher().answer('pelluxSkinsMe', null)).hold(method);
    const { user } = await renderCloud(fake);
    await pressTwiceAtOnce(await arrange(user));
    expect(fake.callsOf(method)).toHaveLength(1);
  });
});

describe('cloud page: skins and folders', () => {
  it.each([
    [0, 'Connecté en tant que Pixel · 0 skins', true],
    [1, 'Connecté en tant que Pixel · 1 skin', false],
  ])('with %i skins the head reads its count', async (count, head, empty) => {
    await renderCloud(signedIn(Array.from({ length: count }, (_, i) => cloudSkin(`s${i}.png`))));
    expect(screen.getByText(/Connecté en tant que/).textContent).toBe(head);
    expect(!!screen.queryByText('Aucun skin dans ton Pellux Cloud pour le moment.')).toBe(empty);
  });

  it('an upload of Ciel.PNG is put first with the name Ciel and the chosen model', async () => {
    const fake = signedIn([cloudSkin('a.png')]).handle('pelluxSkinsUpload', (_data, name, model) =>
      cloudSkin('new.png', { name, model }),
    );
    const { user } = await renderCloud(fake);
    await user.selectOptions(screen.getByRole('combobox', { name: 'Modèle' }), 'alex');
    await user.upload(document.querySelector('.cloud-upload input') as HTMLInputElement, pngFile('Ciel.PNG', 64, 64));
    await advance();
    expect(fake.callsOf('pelluxSkinsUpload')).toEqual([[expect.stringMatching(/^data:image\/png;base64,/), 'Ciel', 'alex']]);
    expect(gridNames()).toEqual(['Ciel', 'a']);
  });

  it.each([
    ['half the file', pngBytes(64, 64).slice(0, 40)],
    ['image data cut before the end chunk', cutPngBytes(64, 64)],
    ['no end chunk', pngBytes(64, 64).slice(0, -12)],
  ])('an upload of a PNG with %s is refused before any request', async (_what, bytes) => {
    const fake = signedIn([cloudSkin('a.png')]).answer('pelluxSkinsUpload', cloudSkin('new.png'));
    const { user } = await renderCloud(fake);
    await user.upload(
      document.querySelector('.cloud-upload input') as HTMLInputElement,
      new File([bytes], 'Ciel.png', { type: 'image/png' }),
    );
    await advance();
    expect(errorBox()).toBe('PNG invalide.');
    expect(fake.callsOf('pelluxSkinsUpload')).toEqual([]);
    expect(gridNames()).toEqual(['a']);
  });

  // The same cut PNG bytes under names that say JPEG, WEBP or nothing: judged by what they hold.
  it.each([
    ['c.jpg', 'image/jpeg'],
    ['c.webp', 'image/webp'],
    ['C.JPEG', 'image/jpeg'],
    ['couverture', ''],
  ])('a cut PNG named %s is refused as a cover; a whole one then clears the refusal', async (name, type) => {
    const fake = signedIn([cloudSkin('a.png')], [{ id: 'f1', name: 'Soir', coverUrl: null }]).answer('pelluxSkinsFolderCover', {
      id: 'f1',
      name: 'Soir',
      coverUrl: 'https://cloud.example/cover.png',
    });
    const { user } = await renderCloud(fake);
    const chooser = screen.getByLabelText('Couverture de Soir');
    await setupUser({ anyFile: true }).upload(chooser, new File([cutPngBytes(8, 8)], name, { type }));
    await advance();
    expect(errorBox()).toBe('PNG invalide.');
    expect(fake.callsOf('pelluxSkinsFolderCover')).toEqual([]);
    await user.upload(chooser, new File([JPEG_BYTES], 'photo.jpg', { type: 'image/jpeg' }));
    await advance();
    expect(fake.callsOf('pelluxSkinsFolderCover')).toEqual([['f1', expect.stringMatching(/^data:image\/jpeg;base64,/)]]);
    expect(errorBox()).toBe('');
  });

  it('a cover PNG cut before its end chunk is refused with "PNG invalide." before any request', async () => {
    const fake = signedIn([cloudSkin('a.png')], [{ id: 'f1', name: 'Soir', coverUrl: null }]).answer('pelluxSkinsFolderCover', {
      id: 'f1',
      name: 'Soir',
      coverUrl: 'https://cloud.example/cover.png',
    });
    const { user } = await renderCloud(fake);
    await user.upload(screen.getByLabelText('Couverture de Soir'), new File([cutPngBytes(8, 8)], 'c.png', { type: 'image/png' }));
    await advance();
    expect(errorBox()).toBe('PNG invalide.');
    expect(fake.callsOf('pelluxSkinsFolderCover')).toEqual([]);
    await user.upload(screen.getByLabelText('Couverture de Soir'), pngFile('c.png', 8, 8));
    await advance();
    expect(fake.callsOf('pelluxSkinsFolderCover')).toEqual([['f1', expect.stringMatching(/^data:image\/png;base64,/)]]);
  });

  it('deleting a folder moves its skins to "Non classés" without reloading the list', async () => {
    const fake = signedIn(
      [cloudSkin('a.png', { folderId: 'f1' }), cloudSkin('b.png', { folderId: 'f1' })],
      [{ id: 'f1', name: 'Soir', coverUrl: null }],
    ).hold('pelluxSkinsFolderDelete');
    const { user } = await renderCloud(fake);
    await user.click(screen.getByRole('button', { name: 'Supprimer Soir' }));
    const dialog = screen.getByRole('dialog', { name: 'Supprimer « Soir » ?' });
    await user.click(within(dialog).getByRole('button', { name: 'Supprimer le dossier' }));
    expect(within(dialog).getByRole('button', { name: 'Suppression…' })).toBeTruthy();
    // While it runs, neither "Annuler" nor the confirmation can be pressed.
    expect(within(dialog).getAllByRole('button').map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, true]);
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog')).toBeTruthy();
    fake.deferredCalls('pelluxSkinsFolderDelete')[0].resolve(null);
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: /Non classés/ }).textContent).toContain('2');
    expect(fake.callsOf('pelluxSkinsList')).toHaveLength(1);
    expect((within(skinCard('a')).getByRole('combobox') as HTMLSelectElement).value).toBe('');
  });

  it('a skin deleted through its dialog leaves the grid; a failed deletion keeps the dialog', async () => {
    const fake = signedIn([cloudSkin('a.png'), cloudSkin('b.png')]).reject('pelluxSkinsDelete', 'Erreur serveur');
    const { user } = await renderCloud(fake);
    await user.click(within(skinCard('a')).getByRole('button', { name: 'Supprimer' }));
    await user.click(within(screen.getByRole('dialog', { name: 'Supprimer a ?' })).getByRole('button', { name: 'Supprimer' }));
    await advance();
    expect(errorBox()).toBe('Erreur serveur');
    expect(screen.getByRole('dialog')).toBeTruthy();
    fake.answer('pelluxSkinsDelete', null);
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Supprimer' }));
    await advance();
    expect(fake.callsOf('pelluxSkinsDelete')).toEqual([['a.png'], ['a.png']]);
    expect(gridNames()).toEqual(['b']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['64×32', pngDataUrl(64, 32), { resolution: 64 }, ''],
    ['256×256', pngDataUrl(256, 256), { resolution: 256 }, ''],
    ['100×100', pngDataUrl(100, 100), null, 'Dimensions de skin non prises en charge : 100x100'],
    ['broken', 'data:image/png;base64,AAAA', null, 'PNG invalide.'],
    ['half-data', dataUrlOf(cutPngBytes(64, 64)), null, 'PNG invalide.'],
  ])('adding a %s cloud skin to the local library', async (_what, data, fields, error) => {
    const fake = signedIn([cloudSkin('a.png', { model: 'alex', name: 'Ciel' })]).answer('pelluxSkinsSkinData', data);
    const { user } = await renderCloud(fake);
    await user.click(within(skinCard('Ciel')).getByRole('button', { name: 'Ajouter à la bibliothèque' }));
    await advance();
    expect(errorBox()).toBe(error);
    if (!fields) {
      expect(stored()).toBeNull();
      return;
    }
    expect(stored()).toEqual([
      { id: expect.stringMatching(/^local-\d+-/), url: data, variant: 'SLIM', active: false, name: 'Ciel', local: true, ...fields },
    ]);
    const button = within(skinCard('Ciel')).getByRole('button', { name: '✓ Ajouté' });
    expect(button.className).toBe('is-success');
    await advance(1400);
    expect(within(skinCard('Ciel')).getByRole('button', { name: 'Ajouter à la bibliothèque' })).toBeTruthy();
  });

  // An addition that ends at once leaves no running mark: the multi-click's later clicks are the
  // same gesture; a separate press adds again.
  it('the second click of a double click adds nothing once the first addition ended; a later press adds', async () => {
    const fake = signedIn([cloudSkin('a.png', { name: 'Ciel' })]).answer('pelluxSkinsSkinData', pngDataUrl(64, 64));
    await renderCloud(fake);
    const button = within(skinCard('Ciel')).getByRole('button', { name: 'Ajouter à la bibliothèque' });
    await multiClick(button, 3);
    expect(stored()).toHaveLength(1);
    await multiClick(button, 1);
    expect(stored()).toHaveLength(2);
    // Enter or Space on the button is a press of its own.
    fireEvent.click(button, { detail: 0 });
    await advance();
    expect(stored()).toHaveLength(3);
  });

  it.each([
    ['double', (user: UserEvent, button: HTMLElement) => user.dblClick(button)],
    ['triple', (user: UserEvent, button: HTMLElement) => user.tripleClick(button)],
  ])('a %s click on "Ajouter à la bibliothèque" adds one entry: the button is busy until the answer', async (_what, press) => {
    // The previews never answer, so each addition waits on its own image.
    const fake = signedIn([cloudSkin('a.png', { name: 'Ciel' })]).hold('pelluxSkinsSkinData');
    const { user } = await renderCloud(fake);
    const button = within(skinCard('Ciel')).getByRole('button', { name: 'Ajouter à la bibliothèque' }) as HTMLButtonElement;
    await press(user, button);
    expect(button.disabled).toBe(true);
    const image = pngDataUrl(64, 64, 'ciel');
    for (const call of fake.deferredCalls('pelluxSkinsSkinData')) call.resolve(image);
    await advance();
    expect(stored()).toEqual([expect.objectContaining({ url: image, name: 'Ciel' })]);
    expect(button.disabled).toBe(false);

    // A later press is the player's own: the same skin can be added again.
    fake.answer('pelluxSkinsSkinData', image);
    await user.click(button);
    await advance();
    expect(stored()).toHaveLength(2);
  });

  it('without a Minecraft account nothing is added', async () => {
    const { user } = await renderCloud(signedIn([cloudSkin('a.png')]), null);
    await user.click(within(skinCard('a')).getByRole('button', { name: 'Ajouter à la bibliothèque' }));
    await advance();
    expect(errorBox()).toBe('Connecte d’abord un compte Minecraft pour ajouter ce skin à sa bibliothèque.');
    expect(localStorage.length).toBe(0);
  });

  it('copies the address with a mark for 1300 ms, and saves the PNG under a safe name', async () => {
    const fake = signedIn([cloudSkin('a.png', { name: 'a/b:c?d' })]).answer('exportSkinPng', null);
    const { user } = await renderCloud(fake);
    await user.click(within(skinCard('a/b:c?d')).getByRole('button', { name: 'Copier l’URL' }));
    await advance();
    // user-event's own clipboard stands in for the platform's.
    expect(await navigator.clipboard.readText()).toBe('https://cloud.example/a.png');
    expect(within(skinCard('a/b:c?d')).getByRole('button', { name: '✓ Copié' })).toBeTruthy();
    await advance(1300);
    expect(within(skinCard('a/b:c?d')).getByRole('button', { name: 'Copier l’URL' })).toBeTruthy();

    await user.click(within(skinCard('a/b:c?d')).getByRole('button', { name: 'Télécharger' }));
    await advance();
    expect(fake.callsOf('exportSkinPng')).toEqual([['a_b_c_d.png', pngDataUrl(64, 64, 'a.png')]]);
  });

  it('a new folder becomes the filter; a move sets the skin folder only when the service accepts it', async () => {
    const fake = signedIn([cloudSkin('a.png')])
      .answer('pelluxSkinsFolderCreate', { id: 'f9', name: 'Neuf', coverUrl: null })
      .reject('pelluxSkinsSkinFolder', 'Dossier introuvable');
    const { user } = await renderCloud(fake);
    await user.type(screen.getByPlaceholderText('Nouveau dossier…'), ' Neuf {Enter}');
    await advance();
    expect(fake.callsOf('pelluxSkinsFolderCreate')).toEqual([['Neuf']]);
    expect(screen.getByText('Neuf', { selector: '.cloud-folder-main b' }).closest('.cloud-folder-card')!.className).toContain('active');
    expect(gridNames()).toEqual([]);

    await user.click(screen.getByRole('button', { name: /Tous les skins/ }));
    const select = within(skinCard('a')).getByRole('combobox') as HTMLSelectElement;
    await user.selectOptions(select, 'f9');
    await advance();
    expect(fake.callsOf('pelluxSkinsSkinFolder')).toEqual([['a.png', 'f9']]);
    expect(errorBox()).toBe('Dossier introuvable');
    expect(select.value).toBe('');
  });
});
