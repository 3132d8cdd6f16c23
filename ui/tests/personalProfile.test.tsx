import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { PersonalProfilePage, SERVER_CHECK_TIMEOUT_MS } from '../src/pages/PersonalProfilePage';
import type { MinecraftInstance } from '../src/records';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, pressTwiceAtOnce, setupUser, useFakeTimers } from './kit/render';
import { instance } from './kit/records';
import { cutPngBytes, pngBytes } from './kit/skins';

function pageFake(stored: MinecraftInstance): FakeLauncher {
  return installFakeLauncher()
    .answer('listInstances', [stored])
    .answer('listAccounts', [])
    .answer('listInstanceResourcepacks', [])
    .answer('listInstanceMods', [])
    .answer('listInstanceScreenshots', [])
    .answer('launchInstance', { pid: 9 })
    .answer('getDirectServerStatus', { online: true, playersOnline: 3, playersMax: 20 })
    .handle('updatePersonalProfile', (input) => ({ ...stored, ...(input as object) }));
}

async function renderPage(fake: FakeLauncher, id = 'solo') {
  useFakeTimers();
  const user = setupUser();
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  const order: string[] = [];
  const onReloadPinned = vi.fn(async () => {
    order.push('reload');
  });
  const onOpenInstances = vi.fn(() => order.push('instances'));
  const view = render(<PersonalProfilePage instanceId={id} onReloadPinned={onReloadPinned} onOpenInstances={onOpenInstances} />);
  await advance();
  return { ...view, user, fake, alert, order, onReloadPinned, onOpenInstances };
}

const SOLO = instance('solo', { name: 'solo', loader: 'fabric', loaderVersion: '0.16.5', playTimeSeconds: 3660 });
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const play = () => button(/JOUER|PRÉPARATION/);
const address = () => screen.getByRole('textbox', { name: 'Adresse du serveur' }) as HTMLInputElement;
const autoConnect = () => screen.getByRole('checkbox', { name: /Connexion automatique/ }) as HTMLInputElement;
const check = () => button('↻ Vérifier le serveur');
const pill = () => document.querySelector('.server-live-pill');
const bannerInput = () => screen.getByLabelText('Changer la bannière') as HTMLInputElement;
const sent = (fake: FakeLauncher) => fake.callsOf('updatePersonalProfile').map(([input]) => input);

/** Enregistrer, JOUER and Désépingler, each once its answer is in. */
async function saveThenPlayThenUnpin(user: ReturnType<typeof setupUser>) {
  for (const target of [() => button('Enregistrer'), play, () => button('Désépingler')]) {
    await user.click(target());
    await advance();
  }
}

describe('personal instance page', () => {
  it.each([
    ['"Enregistrer"', 'updatePersonalProfile', () => button('Enregistrer')],
    ['"JOUER"', 'updatePersonalProfile', play],
    ['"Désépingler"', 'updatePersonalProfile', () => button('Désépingler')],
    ['"Réparer"', 'installInstance', () => button('Réparer')],
    ['"Dossier"', 'openInstanceFolder', () => button('Dossier')],
  ] as const)('two presses of %s before the page draws again send one request', async (_what, method, target) => {
    const fake = pageFake(instance('solo', { name: 'solo', pinned: true })).hold(method);
    await renderPage(fake);
    await pressTwiceAtOnce(target());
    expect(fake.callsOf(method)).toHaveLength(1);
  });

  it('reads "Instance introuvable." until the instance loads, then its hero', async () => {
    const fake = pageFake(SOLO).hold('listInstances');
    await renderPage(fake);
    expect(screen.getByText('Instance introuvable.').className).toBe('card empty-card');
    expect(document.querySelector('.personal-profile-page')).toBeNull();
    fake.deferredCalls('listInstances')[0].resolve([instance('other'), SOLO]);
    await advance();
    expect(screen.getByRole('heading', { level: 1, name: 'solo' })).toBeTruthy();
    expect(screen.getByText('Ton espace Minecraft personnel.')).toBeTruthy();
    expect([...document.querySelectorAll('.personal-tags .tag')].map((t) => t.textContent)).toEqual([
      'MINECRAFT 1.21.1',
      'FABRIC 0.16.5',
      '1 h 01 min',
    ]);
    expect(document.querySelector('.personal-avatar')?.textContent).toBe('S');
  });

  it('an instance missing from the list stays "Instance introuvable."', async () => {
    await renderPage(pageFake(SOLO), 'gone');
    expect(screen.getByText('Instance introuvable.')).toBeTruthy();
  });

  it('a stored port of 25565 goes out as null (the default) with every action and the check uses 25565', async () => {
    const fake = pageFake({ ...SOLO, serverHost: 'play.exemple.fr', serverPort: 25565 });
    const { user } = await renderPage(fake);
    await saveThenPlayThenUnpin(user);
    expect(sent(fake).map((input) => input.serverPort)).toEqual([null, null, null]);
    await user.click(check());
    expect(fake.callsOf('getDirectServerStatus')).toEqual([['play.exemple.fr', 25565]]);
  });

  it('a stored port of 25570 goes out with all three actions and serves the check', async () => {
    const fake = pageFake({ ...SOLO, serverHost: 'play.exemple.fr', serverPort: 25570, autoConnect: true });
    const { user } = await renderPage(fake);
    await saveThenPlayThenUnpin(user);
    expect(sent(fake).map((input) => [input.pinned, input.serverPort, input.serverHost, input.autoConnect])).toEqual([
      [true, 25570, 'play.exemple.fr', true],
      [true, 25570, 'play.exemple.fr', true],
      [false, 25570, 'play.exemple.fr', true],
    ]);
    await user.click(check());
    expect(fake.callsOf('getDirectServerStatus')).toEqual([['play.exemple.fr', 25570]]);
  });

  it('an address of blanks disables the check and the box; JOUER sends "" and auto-connect off', async () => {
    const fake = pageFake({ ...SOLO, serverHost: 'old.example', autoConnect: true });
    const { user } = await renderPage(fake);
    expect(address().placeholder).toBe('play.exemple.fr');
    await user.clear(address());
    await user.type(address(), '   ');
    expect(check().disabled).toBe(true);
    expect(autoConnect().disabled).toBe(true);
    await user.click(play());
    await advance();
    expect(sent(fake)[0]).toMatchObject({ serverHost: '', autoConnect: false, pinned: true });
    expect(fake.callsOf('launchInstance')).toEqual([['solo']]);
    // The page loads again after the launch: the stored address is back in the field.
    expect(address().value).toBe('old.example');
  });

  it('Enregistrer sends the typed address and the box as they are, then reloads the pinned list', async () => {
    const fake = pageFake(SOLO);
    const { user, onReloadPinned } = await renderPage(fake);
    await user.type(screen.getByRole('textbox', { name: 'Description' }), 'Ma base');
    expect(document.querySelector('.personal-description')?.textContent).toBe('Ma base');
    await user.type(address(), ' play.exemple.fr ');
    await user.click(autoConnect());
    await user.click(button('Enregistrer'));
    await advance();
    expect(sent(fake)).toEqual([
      {
        id: 'solo',
        pinned: true,
        description: 'Ma base',
        banner: null,
        accent: '#8bd450',
        serverHost: ' play.exemple.fr ',
        serverPort: null,
        autoConnect: true,
      },
    ]);
    expect(onReloadPinned).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a GIF', new File(['GIF89a'], 'anim.gif', { type: 'image/gif' }), 'PNG, JPG/JPEG ou WEBP uniquement.'],
    [
      'a PNG of 6,000,001 bytes',
      Object.defineProperty(new File(['x'], 'big.png', { type: 'image/png' }), 'size', { value: 6_000_001 }),
      'Image trop lourde.',
    ],
  ])('%s is refused with its text and the banner stays', async (_name, file, text) => {
    const { alert } = await renderPage(pageFake({ ...SOLO, customBanner: 'data:image/png;base64,OLD=' }));
    fireEvent.change(bannerInput(), { target: { files: [file] } });
    await advance();
    expect(alert).toHaveBeenCalledWith(text);
    expect((document.querySelector('.personal-hero') as HTMLElement).style.backgroundImage).toContain('OLD=');
  });

  it.each([
    ['b.jpg', 'image/jpeg'],
    ['b.webp', 'image/webp'],
    ['B.JPEG', 'image/jpeg'],
  ])('a cut PNG named %s is refused as a banner with "PNG invalide." and the banner stays', async (name, type) => {
    const { alert } = await renderPage(pageFake({ ...SOLO, customBanner: 'data:image/png;base64,OLD=' }));
    vi.useRealTimers();
    fireEvent.change(bannerInput(), { target: { files: [new File([cutPngBytes(8, 8)], name, { type })] } });
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('PNG invalide.'));
    expect((document.querySelector('.personal-hero') as HTMLElement).style.backgroundImage).toContain('OLD=');
    useFakeTimers();
  });

  it('a PNG banner without its end chunk is refused with "PNG invalide." and the banner stays', async () => {
    const { alert } = await renderPage(pageFake({ ...SOLO, customBanner: 'data:image/png;base64,OLD=' }));
    vi.useRealTimers();
    const cut = pngBytes(8, 8).slice(0, -12);
    fireEvent.change(bannerInput(), { target: { files: [new File([cut], 'b.png', { type: 'image/png' })] } });
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('PNG invalide.'));
    expect((document.querySelector('.personal-hero') as HTMLElement).style.backgroundImage).toContain('OLD=');
    useFakeTimers();
  });

  it('a chosen banner shows at once; "Retirer" then Enregistrer sends a null banner', async () => {
    const fake = pageFake(SOLO);
    const { user } = await renderPage(fake);
    vi.useRealTimers();
    fireEvent.change(bannerInput(), { target: { files: [new File([pngBytes(8, 8)], 'b.png', { type: 'image/png' })] } });
    await vi.waitFor(() => expect(document.querySelector('.personal-remove-banner')).not.toBeNull());
    expect((document.querySelector('.personal-hero') as HTMLElement).style.backgroundImage).toContain('data:image/png;base64,');
    expect(bannerInput().value).toBe('');
    useFakeTimers();
    await user.click(button('Retirer'));
    await user.click(button('Enregistrer'));
    await advance();
    expect(sent(fake)[0].banner).toBeNull();
  });

  it('online 3 of 20 reads "3/20 joueurs connectés" with the pill "● 3/20 JOUEURS"', async () => {
    const fake = pageFake({ ...SOLO, serverHost: 'play.exemple.fr' }).hold('getDirectServerStatus');
    const { user } = await renderPage(fake);
    await user.click(check());
    expect([pill()?.textContent, pill()?.className]).toEqual(['Vérification…', 'server-live-pill offline']);
    fake.deferredCalls('getDirectServerStatus')[0].resolve({ online: true, playersOnline: 3, playersMax: 20 });
    await advance();
    expect([pill()?.textContent, pill()?.className]).toEqual(['● 3/20 JOUEURS', 'server-live-pill online']);
  });

  it('a reply after 6500 ms reads "Hors ligne / inaccessible" even when online', async () => {
    const fake = pageFake({ ...SOLO, serverHost: 'play.exemple.fr' }).hold('getDirectServerStatus');
    const { user } = await renderPage(fake);
    await user.click(check());
    await advance(SERVER_CHECK_TIMEOUT_MS - 1);
    expect(pill()?.textContent).toBe('Vérification…');
    await advance(1);
    expect(pill()?.textContent).toBe('Hors ligne / inaccessible');
    fake.deferredCalls('getDirectServerStatus')[0].resolve({ online: true, playersOnline: 3, playersMax: 20 });
    await advance();
    expect(pill()?.textContent).toBe('Hors ligne / inaccessible');
  });

  it('a reply for an address since edited, or for an older check, is dropped', async () => {
    const fake = pageFake({ ...SOLO, serverHost: 'play.exemple.fr' }).hold('getDirectServerStatus');
    const { user } = await renderPage(fake);
    await user.click(check());
    await user.type(address(), 'x');
    expect(pill()).toBeNull();
    fake.deferredCalls('getDirectServerStatus')[0].resolve({ online: true, playersOnline: 3, playersMax: 20 });
    await advance();
    expect(pill()).toBeNull();

    await user.click(check());
    await user.click(check());
    const [, older, newer] = fake.deferredCalls('getDirectServerStatus');
    newer.reject('injoignable');
    older.resolve({ online: true, playersOnline: 1, playersMax: 2 });
    await advance();
    expect(pill()?.textContent).toBe('Hors ligne / inaccessible');
  });

  it('a refused save before JOUER alerts its text and launches nothing', async () => {
    const fake = pageFake(SOLO).reject('updatePersonalProfile', 'Couleur d’accent invalide');
    const { user, alert } = await renderPage(fake);
    await user.click(play());
    await advance();
    expect(alert).toHaveBeenCalledWith('Couleur d’accent invalide');
    expect(fake.callsOf('launchInstance')).toEqual([]);
    expect(play().disabled).toBe(false);
  });

  it('JOUER and Enregistrer share the busy flag', async () => {
    const fake = pageFake(SOLO).hold('launchInstance');
    const { user } = await renderPage(fake);
    await user.click(play());
    await advance();
    expect(play().textContent).toContain('PRÉPARATION…');
    expect(button(/Enregistrement…/).disabled).toBe(true);
    fake.deferredCalls('launchInstance')[0].resolve({ pid: 1 });
    await advance();
    expect(play().disabled).toBe(false);
  });

  it('Désépingler sends pinned false, reloads the pinned list, then opens Instances', async () => {
    const fake = pageFake(SOLO);
    const { user, order } = await renderPage(fake);
    await user.click(button('Désépingler'));
    await advance();
    expect(sent(fake)[0]).toMatchObject({ id: 'solo', pinned: false });
    expect(order).toEqual(['reload', 'instances']);
  });

  it('a failed Désépingler alerts and stays; a failed Réparer alerts; a failed Dossier says nothing', async () => {
    const fake = pageFake(SOLO)
      .reject('updatePersonalProfile', 'Instance gérée par un serveur')
      .reject('installInstance', 'Téléchargement impossible')
      .reject('openInstanceFolder', 'Dossier absent');
    const { user, alert, onOpenInstances } = await renderPage(fake);
    await user.click(button('Désépingler'));
    await user.click(button('Réparer'));
    await user.click(button('Dossier'));
    await advance();
    expect(alert.mock.calls).toEqual([['Instance gérée par un serveur'], ['Téléchargement impossible']]);
    expect(onOpenInstances).not.toHaveBeenCalled();
    expect(fake.callsOf('openInstanceFolder')).toEqual([['solo']]);
  });

  it('the accent follows the chooser before it is saved', async () => {
    await renderPage(pageFake({ ...SOLO, customAccent: '#4da3ff' }));
    const page = document.querySelector('.personal-profile-page') as HTMLElement;
    expect(page.style.getPropertyValue('--profile-accent')).toBe('#4da3ff');
    act(() => {
      fireEvent.input(screen.getByLabelText("Couleur d'accent"), { target: { value: '#ff8800' } });
    });
    expect(page.style.getPropertyValue('--server-accent')).toBe('#ff8800');
    expect(document.querySelector('.personal-color-control span')?.textContent).toBe('#FF8800');
  });
});
