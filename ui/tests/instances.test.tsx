import { act, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { WINDOW_EVENTS } from '../src/bridge/windowEvents';
import { InstancesPage, playTimeTag, ramTag } from '../src/pages/InstancesPage';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, pressTwiceAtOnce, renderSettled, setupUser } from './kit/render';
import { instance, profile } from './kit/records';
import { dataUrlAs, WEBP_BYTES } from './kit/pictures';
import { cutPngBytes, lyingPngBytes, pngBytes } from './kit/skins';

function pageFake(instances: unknown[] = []): FakeLauncher {
  return installFakeLauncher()
    .answer('listInstances', instances)
    .answer('getMinecraftVersions', [{ id: '1.21.4' }, { id: '1.21.1' }])
    .answer('getServerCatalog', { version: 1, servers: [] })
    .answer('getLoaderVersions', [{ version: '0.16.9' }, { version: '0.16.5' }]);
}

async function renderPage(_fake: FakeLauncher) {
  return renderSettled(<InstancesPage />);
}

const card = (name: string) => screen.getByRole('heading', { name }).closest('.instance-card') as HTMLElement;
const loaderVersionField = () => screen.getByLabelText('Version loader') as HTMLInputElement | HTMLSelectElement;
const alertSpy = () => vi.spyOn(window, 'alert').mockImplementation(() => {});

async function openForm(fake: FakeLauncher) {
  const view = await renderPage(fake);
  await view.user.click(screen.getByRole('button', { name: '+ Nouvelle instance' }));
  return view;
}

describe('tags', () => {
  it.each([
    [8192, '8 Go RAM'],
    [2560, '2.5 Go RAM'],
    [3000, '2.9 Go RAM'],
    [0, null],
    [null, null],
  ])('memory %s reads %s', (mb, text) => expect(ramTag(mb)).toBe(text));

  it.each([
    [1800, '0 h jouées'],
    [7300, '2 h jouées'],
    [0, null],
  ])('play time %s reads %s', (seconds, text) => expect(playTimeTag(seconds)).toBe(text));
});

describe('instances page', () => {
  it('an empty library shows the empty card; opening the form hides it', async () => {
    const { user } = await renderPage(pageFake([]));
    expect(screen.getByRole('heading', { name: 'Aucune instance' })).toBeTruthy();
    expect(screen.getByText('Crée ton premier profil Minecraft.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '+ Nouvelle instance' }));
    expect(screen.queryByRole('heading', { name: 'Aucune instance' })).toBeNull();
  });

  it('shows the cards with their tags and the actions of personal and managed instances', async () => {
    const fake = pageFake([
      instance('mine', { name: 'perso', pinned: false, loader: 'fabric', loaderVersion: '0.16.5', memoryMaxMb: 2560, playTimeSeconds: 1800 }),
      instance('srv', { name: 'Serveur', sourceProfileId: 'hub', customIcon: 'data:image/png;base64,AAA' }),
      instance('other', { name: 'Autre', sourceProfileId: 'absent' }),
    ]).answer('getServerCatalog', { servers: [profile('hub', { branding: { accent: null, banner: null, icon: 'https://hub/icon.png' } })] });
    await renderPage(fake);
    expect(fake.callsOf('getServerCatalog')).toEqual([[false]]);

    const mine = card('perso');
    expect(mine.querySelector('.instance-art')!.textContent).toBe('P');
    expect([...mine.querySelectorAll('.tags .tag')].map((t) => t.textContent)).toEqual([
      'fabric',
      '0.16.5',
      '2.5 Go RAM',
      '0 h jouées',
    ]);
    expect(within(mine).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Épingler',
      'Installer / réparer',
      'Dossier',
      'Supprimer',
    ]);
    expect(within(mine).getByLabelText("Changer l'icône")).toBeTruthy();

    const managed = card('Serveur');
    expect(managed.querySelector('.instance-art img')!.getAttribute('src')).toBe('https://hub/icon.png');
    expect(within(managed).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Installer / réparer',
      'Dossier',
      'Supprimer',
    ]);
    expect(within(managed).queryByLabelText("Changer l'icône")).toBeNull();
    expect(card('Autre').querySelector('.instance-art')!.textContent).toBe('A');
  });

  it('with the version list failing, "Fabric" asks loader versions for 1.21.1 and offers them', async () => {
    const fake = pageFake().reject('getMinecraftVersions', 'Hors ligne');
    const { user } = await openForm(fake);
    const version = screen.getByLabelText('Minecraft') as HTMLInputElement;
    expect(version.tagName).toBe('INPUT');
    expect(version.value).toBe('1.21.1');
    expect(loaderVersionField().value).toBe('Vanilla');
    expect(loaderVersionField().disabled).toBe(true);
    expect(fake.callsOf('getLoaderVersions')).toEqual([]);

    fake.hold('getLoaderVersions');
    await user.selectOptions(screen.getByLabelText('Loader'), 'fabric');
    expect(fake.callsOf('getLoaderVersions')).toEqual([['fabric', '1.21.1']]);
    expect(loaderVersionField().value).toBe('Chargement…');
    fake.deferredCalls('getLoaderVersions')[0].resolve([{ version: '0.16.9' }, { version: '0.16.5' }]);
    await advance();
    expect(loaderVersionField().tagName).toBe('SELECT');
    expect(loaderVersionField().value).toBe('0.16.9');
  });

  it('a version without builds leaves a free field; a stale loader answer is dropped', async () => {
    const fake = pageFake();
    const { user } = await openForm(fake);
    expect((screen.getByLabelText('Minecraft') as HTMLSelectElement).value).toBe('1.21.4');
    fake.hold('getLoaderVersions');
    await user.selectOptions(screen.getByLabelText('Loader'), 'fabric');
    await user.selectOptions(screen.getByLabelText('Loader'), 'forge');
    const [fabric, forge] = fake.deferredCalls('getLoaderVersions');
    expect(fake.callsOf('getLoaderVersions')).toEqual([
      ['fabric', '1.21.4'],
      ['forge', '1.21.4'],
    ]);
    forge.resolve([]);
    await advance();
    fabric.resolve([{ version: '0.16.9' }]);
    await advance();
    expect(loaderVersionField().tagName).toBe('INPUT');
    expect(loaderVersionField().value).toBe('');
    expect((loaderVersionField() as HTMLInputElement).placeholder).toBe('Version manuelle');
  });

  it('creates with the form values; vanilla sends an empty loader version; the form closes and the list is read again', async () => {
    const fake = pageFake().answer('createInstance', null);
    const { user } = await openForm(fake);
    await user.type(screen.getByPlaceholderText('Cobblemon'), '  Ma survie ');
    fake.answer('listInstances', [instance('new', { name: 'Ma survie' })]);
    await user.click(screen.getByRole('button', { name: 'Créer' }));
    await advance();
    expect(fake.callsOf('createInstance')).toEqual([
      [{ name: '  Ma survie ', minecraftVersion: '1.21.4', loader: 'vanilla', loaderVersion: '' }],
    ]);
    expect(document.querySelector('.create-form')).toBeNull();
    expect(card('Ma survie')).toBeTruthy();

    await user.click(screen.getByRole('button', { name: '+ Nouvelle instance' }));
    expect((screen.getByPlaceholderText('Cobblemon') as HTMLInputElement).value).toBe('');
  });

  it.each([
    ['"Épingler"', 'updatePersonalProfile', async () => within(card('perso')).getByRole('button', { name: 'Épingler' })],
    ['"Installer / réparer"', 'installInstance', async () => within(card('perso')).getByRole('button', { name: 'Installer / réparer' })],
    ['"Dossier"', 'openInstanceFolder', async () => within(card('perso')).getByRole('button', { name: 'Dossier' })],
    ['"Réinitialiser l\'icône"', 'setInstanceIcon', async () => within(card('perso')).getByRole('button', { name: "Réinitialiser l'icône" })],
    ['"Oui, supprimer"', 'deleteInstance', async () => {
      fireEvent.click(within(card('perso')).getByRole('button', { name: 'Supprimer' }));
      await advance();
      return screen.getByRole('button', { name: 'Oui, supprimer' });
    }],
  ] as const)('two presses of %s before the page draws again send one request', async (_what, method, button) => {
    const fake = pageFake([instance('mine', { name: 'perso', pinned: false, customIcon: 'data:image/png;base64,AAA' })]).hold(method);
    await renderPage(fake);
    await pressTwiceAtOnce(await button());
    expect(fake.callsOf(method)).toHaveLength(1);
  });

  it('"Créer" is busy from the first press until the answer: a double click or Enter twice creates once', async () => {
    const fake = pageFake().hold('createInstance');
    const { user } = await openForm(fake);
    await user.type(screen.getByPlaceholderText('Cobblemon'), 'Survie');
    const submit = screen.getByRole('button', { name: 'Créer' }) as HTMLButtonElement;
    await user.dblClick(submit);
    await user.type(screen.getByPlaceholderText('Cobblemon'), '{Enter}{Enter}');
    fireEvent.submit(submit.form!);
    expect(fake.callsOf('createInstance')).toHaveLength(1);
    expect(submit.disabled).toBe(true);

    // A failure frees it for the next try.
    vi.spyOn(window, 'alert').mockImplementation(() => {});
    fake.deferredCalls('createInstance')[0].reject('Nom invalide');
    await advance();
    expect(submit.disabled).toBe(false);
    await user.click(submit);
    expect(fake.callsOf('createInstance')).toHaveLength(2);
  });

  it('a blank name creates nothing; Enter submits; a failure keeps the form and alerts', async () => {
    const alert = alertSpy();
    const fake = pageFake().reject('createInstance', 'Nom invalide');
    const { user } = await openForm(fake);
    await user.type(screen.getByPlaceholderText('Cobblemon'), '   {Enter}');
    expect(fake.callsOf('createInstance')).toEqual([]);
    await user.selectOptions(screen.getByLabelText('Loader'), 'fabric');
    await advance();
    await user.type(screen.getByPlaceholderText('Cobblemon'), 'x{Enter}');
    await advance();
    expect(fake.callsOf('createInstance')).toEqual([
      [{ name: '   x', minecraftVersion: '1.21.4', loader: 'fabric', loaderVersion: '0.16.9' }],
    ]);
    expect(alert).toHaveBeenCalledWith('Nom invalide');
    expect((screen.getByPlaceholderText('Cobblemon') as HTMLInputElement).value).toBe('   x');
  });

  it('"Épingler" flips pinned, resends the other personal fields unchanged and raises the change', async () => {
    const fake = pageFake([
      instance('mine', {
        name: 'perso',
        pinned: false,
        customDescription: 'desc',
        customBanner: 'data:banner',
        customAccent: '#123456',
        serverHost: 'play.example',
        serverPort: 25570,
        autoConnect: true,
      }),
    ]).answer('updatePersonalProfile', null);
    const { user } = await renderPage(fake);
    const changed = vi.fn();
    window.addEventListener(WINDOW_EVENTS.instancesChanged, changed);
    fake.answer('listInstances', [instance('mine', { name: 'perso', pinned: true })]);
    await user.click(within(card('perso')).getByRole('button', { name: 'Épingler' }));
    await advance();
    window.removeEventListener(WINDOW_EVENTS.instancesChanged, changed);
    expect(fake.callsOf('updatePersonalProfile')).toEqual([
      [
        {
          id: 'mine',
          pinned: true,
          description: 'desc',
          banner: 'data:banner',
          accent: '#123456',
          serverHost: 'play.example',
          serverPort: 25570,
          autoConnect: true,
        },
      ],
    ]);
    expect(changed).toHaveBeenCalledTimes(1);
    const unpin = within(card('perso')).getByRole('button', { name: 'Désépingler' });
    expect(unpin.className).toBe('pin-active');
  });

  it('a failed pin alerts and raises nothing', async () => {
    const alert = alertSpy();
    const fake = pageFake([instance('mine', { name: 'perso' })]).reject('updatePersonalProfile', 'Écriture impossible');
    const { user } = await renderPage(fake);
    const changed = vi.fn();
    window.addEventListener(WINDOW_EVENTS.instancesChanged, changed);
    await user.click(within(card('perso')).getByRole('button', { name: 'Désépingler' }));
    await advance();
    window.removeEventListener(WINDOW_EVENTS.instancesChanged, changed);
    expect(alert).toHaveBeenCalledWith('Écriture impossible');
    expect(changed).not.toHaveBeenCalled();
  });

  it.each([
    ['a GIF', new File(['GIF89a'], 'a.gif', { type: 'image/gif' }), 'Choisis une image PNG, JPG/JPEG ou WEBP.'],
    ['2,500,001 bytes', new File([new Uint8Array(2_500_001)], 'big.png', { type: 'image/png' }), 'Image trop lourde : maximum 2,5 Mo.'],
  ])('refuses %s without calling the core', async (_name, file, text) => {
    const alert = alertSpy();
    const fake = pageFake([instance('mine', { name: 'perso' })]);
    await renderPage(fake);
    const chooser = within(card('perso')).getByLabelText("Changer l'icône") as HTMLInputElement;
    // The chooser's own filter is only a hint: a picked file of another type still arrives.
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime, applyAccept: false });
    await user.upload(chooser, file);
    expect(alert).toHaveBeenCalledWith(text);
    expect(fake.callsOf('setInstanceIcon')).toEqual([]);
    expect(chooser.value).toBe('');
  });

  it.each([
    ['i.jpg', 'image/jpeg'],
    ['i.webp', 'image/webp'],
    ['I.JPEG', 'image/jpeg'],
  ])('a cut PNG named %s is refused as an icon with "PNG invalide." without calling the core', async (name, type) => {
    const alert = alertSpy();
    const fake = pageFake([instance('mine', { name: 'perso' })]).answer('setInstanceIcon', null);
    const { user } = await renderPage(fake);
    await user.upload(within(card('perso')).getByLabelText("Changer l'icône"), new File([cutPngBytes(16, 16)], name, { type }));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('PNG invalide.'));
    expect(fake.callsOf('setInstanceIcon')).toEqual([]);
  });

  it('a 16385-pixel PNG icon is refused as too large, as in the chat, without calling the core', async () => {
    const alert = alertSpy();
    const fake = pageFake([instance('mine', { name: 'perso' })]).answer('setInstanceIcon', null);
    const { user } = await renderPage(fake);
    await user.upload(within(card('perso')).getByLabelText("Changer l'icône"), new File([lyingPngBytes(16385, 16385)], 'i.png', { type: 'image/png' }));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('Image trop grande pour être affichée.'));
    expect(fake.callsOf('setInstanceIcon')).toEqual([]);
  });

  it('a PNG icon cut halfway is refused with "PNG invalide." without calling the core', async () => {
    const alert = alertSpy();
    const fake = pageFake([instance('mine', { name: 'perso' })]).answer('setInstanceIcon', null);
    const { user } = await renderPage(fake);
    const whole = pngBytes(16, 16);
    await user.upload(
      within(card('perso')).getByLabelText("Changer l'icône"),
      new File([whole.slice(0, whole.length / 2)], 'i.png', { type: 'image/png' }),
    );
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('PNG invalide.'));
    expect(fake.callsOf('setInstanceIcon')).toEqual([]);
  });

  it('sends an accepted icon as a data URL; "Réinitialiser l\'icône" sends null', async () => {
    const fake = pageFake([instance('mine', { name: 'perso', customIcon: 'data:image/png;base64,AAA' })]).answer(
      'setInstanceIcon',
      null,
    );
    const { user } = await renderPage(fake);
    await user.upload(
      within(card('perso')).getByLabelText("Changer l'icône"),
      new File([WEBP_BYTES], 'i.webp', { type: 'image/webp' }),
    );
    await vi.waitFor(() => expect(fake.callsOf('setInstanceIcon')).toEqual([['mine', dataUrlAs('image/webp', WEBP_BYTES)]]));
    await user.click(within(card('perso')).getByRole('button', { name: "Réinitialiser l'icône" }));
    expect(fake.callsOf('setInstanceIcon')[1]).toEqual(['mine', null]);
  });

  it('install alerts its outcome and is disabled on its card while it runs', async () => {
    const alert = alertSpy();
    const fake = pageFake([instance('a', { name: 'A' }), instance('b', { name: 'B' })]).hold('installInstance');
    const { user } = await renderPage(fake);
    const installA = within(card('A')).getByRole('button', { name: 'Installer / réparer' }) as HTMLButtonElement;
    await user.click(installA);
    expect(installA.disabled).toBe(true);
    expect((within(card('B')).getByRole('button', { name: 'Installer / réparer' }) as HTMLButtonElement).disabled).toBe(false);
    fake.deferredCalls('installInstance')[0].resolve(null);
    await advance();
    expect(alert).toHaveBeenCalledWith('Instance installée / réparée.');
    expect(installA.disabled).toBe(false);
    fake.reject('installInstance', 'Téléchargement impossible');
    await user.click(installA);
    await advance();
    expect(alert).toHaveBeenLastCalledWith('Téléchargement impossible');
    expect(fake.callsOf('listInstances')).toHaveLength(1);
  });

  it('"Dossier" opens the folder', async () => {
    const fake = pageFake([instance('a', { name: 'A' })]).answer('openInstanceFolder', null);
    const { user } = await renderPage(fake);
    await user.click(within(card('A')).getByRole('button', { name: 'Dossier' }));
    expect(fake.callsOf('openInstanceFolder')).toEqual([['a']]);
  });
});

describe('deletion dialog', () => {
  const openDialog = async (fake: FakeLauncher) => {
    const view = await renderPage(fake);
    const opener = within(card('A')).getByRole('button', { name: 'Supprimer' });
    await view.user.click(opener);
    return { ...view, opener, dialog: screen.getByRole('dialog') };
  };

  it('asks, deletes, reads the list again and tells the shell', async () => {
    const fake = pageFake([instance('a', { name: 'A' })]).hold('deleteInstance');
    const { user, dialog } = await openDialog(fake);
    expect(dialog.className).toContain('instance-delete-modal');
    expect(dialog.parentElement!.className).toContain('pellux-modal-backdrop');
    expect(within(dialog).getByText('SUPPRIMER L\'INSTANCE')).toBeTruthy();
    expect(within(dialog).getByRole('heading', { name: 'Supprimer « A » ?' })).toBeTruthy();
    expect(
      within(dialog).getByText(
        "L'instance et tous ses fichiers Minecraft seront supprimés de cet ordinateur. Cette action est définitive.",
      ),
    ).toBeTruthy();
    expect(document.activeElement).toBe(within(dialog).getByRole('button', { name: 'Non, garder' }));

    const changed = vi.fn();
    window.addEventListener(WINDOW_EVENTS.instancesChanged, changed);
    await user.click(within(dialog).getByRole('button', { name: 'Oui, supprimer' }));
    const buttons = within(dialog).getAllByRole('button') as HTMLButtonElement[];
    expect(buttons.map((b) => [b.textContent?.includes('Suppression…') ? 'busy' : b.textContent, b.disabled])).toEqual([
      ['Non, garder', true],
      ['busy', true],
    ]);
    await user.keyboard('{Escape}');
    fireEvent.pointerDown(dialog.parentElement!);
    fireEvent.click(dialog.parentElement!);
    expect(screen.getByRole('dialog')).toBeTruthy();

    fake.answer('listInstances', []);
    fake.deferredCalls('deleteInstance')[0].resolve(null);
    await advance();
    window.removeEventListener(WINDOW_EVENTS.instancesChanged, changed);
    expect(fake.callsOf('deleteInstance')).toEqual([['a']]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(changed).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('heading', { name: 'Aucune instance' })).toBeTruthy();
  });

  it('a failure alerts and keeps the dialog open with its buttons enabled', async () => {
    const alert = alertSpy();
    const fake = pageFake([instance('a', { name: 'A' })]).reject('deleteInstance', 'Dossier verrouillé');
    const { user, dialog } = await openDialog(fake);
    await user.click(within(dialog).getByRole('button', { name: 'Oui, supprimer' }));
    await advance();
    expect(alert).toHaveBeenCalledWith('Dossier verrouillé');
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect((within(dialog).getByRole('button', { name: 'Oui, supprimer' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    ['"Non, garder"', async (user: ReturnType<typeof setupUser>) => user.click(screen.getByRole('button', { name: 'Non, garder' }))],
    ['Escape', async (user: ReturnType<typeof setupUser>) => user.keyboard('{Escape}')],
    [
      'a backdrop press',
      async () => {
        const backdrop = screen.getByRole('dialog').parentElement!;
        fireEvent.pointerDown(backdrop);
        fireEvent.click(backdrop);
      },
    ],
  ])('%s closes it and focus returns to "Supprimer"', async (_name, close) => {
    const fake = pageFake([instance('a', { name: 'A' })]);
    const { user, opener } = await openDialog(fake);
    await act(async () => {
      await close(user);
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(fake.callsOf('deleteInstance')).toEqual([]);
  });
});
