import { act, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ServerProfilePage } from '../src/pages/ServerProfilePage';
import type { ServerProfile, ServerStatusCounts } from '../src/records';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, pressTwiceAtOnce, renderSettled } from './kit/render';
import { instance, profile } from './kit/records';

const SURVIE = profile('survie', {
  name: 'Survie',
  description: 'La survie du hub',
  pack: { version: '1.4.0', manifest: null },
  server: { host: 'survie.example', port: 25565 },
});

const INSTALLED = { installed: true, updateAvailable: false, installedVersion: '1.4.0', instanceId: 'srv' };
const NOT_INSTALLED = { installed: false, updateAvailable: false, installedVersion: null, instanceId: null };

function pageFake(status: unknown, instances: unknown[] = []): FakeLauncher {
  return installFakeLauncher()
    .answer('getServerProfileStatus', status)
    .answer('listInstances', instances)
    .answer('listAccounts', [])
    .answer('listInstanceResourcepacks', [])
    .answer('listInstanceMods', [])
    .answer('listInstanceScreenshots', [])
    .answer('launchServerProfile', { pid: 7 })
    .answer('syncServerProfile', null)
    .handle('updateInstancePreferences', (input) => ({ ...instance('srv', { sourceProfileId: 'survie' }), ...(input as object) }));
}

async function renderPage(fake: FakeLauncher, page: ServerProfile = SURVIE, live?: ServerStatusCounts) {
  return { ...(await renderSettled(<ServerProfilePage profile={page} liveStatus={live} />)), fake };
}

const managed = (fields = {}) => instance('srv', { sourceProfileId: 'survie', name: 'Survie', ...fields });
const play = () => screen.getByRole('button', { name: /JOUER|PRÉPARATION/ }) as HTMLButtonElement;
const actionButtons = () =>
  [...document.querySelectorAll('.server-buttons button')].map(
    (b) => (b.querySelector('.stable-label-text') ?? b).textContent,
  );
const errorLine = () => document.querySelector('.launch-error')?.textContent ?? null;
const field = (name: string) => screen.getByRole('spinbutton', { name }) as HTMLInputElement;

describe('server profile page', () => {
  const byName = (name: string) => () => screen.getByRole('button', { name }) as HTMLButtonElement;
  it.each([
    ['"Synchroniser"', 'syncServerProfile', byName('Synchroniser')],
    ['"Réparer"', 'repairServerProfile', byName('Réparer')],
    ['"JOUER"', 'launchServerProfile', play],
    ['"Enregistrer les paramètres du profil"', 'updateInstancePreferences', byName('Enregistrer les paramètres du profil')],
    ['"Dossier"', 'openServerProfileFolder', byName('Dossier')],
  ] as const)('two presses of %s before the page draws again send one request', async (_what, method, target) => {
    const fake = pageFake(INSTALLED, [managed()]).hold(method);
    await renderPage(fake);
    await pressTwiceAtOnce(target());
    expect(fake.callsOf(method)).toHaveLength(1);
  });

  it('not installed: install text, only Installer and JOUER, no settings or cards; JOUER launches without saving', async () => {
    const { user, fake } = await renderPage(pageFake(NOT_INSTALLED));
    expect(screen.getByRole('heading', { level: 1, name: 'Survie' })).toBeTruthy();
    expect(screen.getByText('Pas encore installé')).toBeTruthy();
    expect(screen.getByText('Pellux Launcher va créer une instance dédiée et la synchroniser.')).toBeTruthy();
    expect(actionButtons()).toEqual(['Installer', 'JOUER']);
    expect(screen.queryByText('PARAMÈTRES DU PROFIL')).toBeNull();
    expect(document.querySelector('.options-transfer-card, .resourcepack-card, .modlist-card, .screenshot-card')).toBeNull();
    expect(fake.callsOf('listInstances')).toEqual([]);

    await user.click(play());
    await advance();
    expect(fake.callsOf('updateInstancePreferences')).toEqual([]);
    expect(fake.callsOf('launchServerProfile')).toEqual([['survie']]);
    expect(fake.callsOf('getServerProfileStatus')).toHaveLength(2);
  });

  it.each([
    [{ ...INSTALLED, installedVersion: null }, 'Profil à jour', 'Version locale inconnue · distante 1.4.0'],
    [{ ...INSTALLED, installedVersion: '1.3.0', updateAvailable: true }, 'Mise à jour disponible', 'Version locale 1.3.0 · distante 1.4.0'],
  ])('installed: state and versions %#', async (status, state, line) => {
    await renderPage(pageFake(status, [managed()]));
    expect(screen.getByText(state)).toBeTruthy();
    expect(screen.getByText(line)).toBeTruthy();
    expect(actionButtons()).toEqual(['Dossier', 'Réparer', 'Synchroniser', 'JOUER']);
  });

  it('branding: accent, banner and icon; without it the default accent and the initial', async () => {
    const branded = { ...SURVIE, branding: { accent: '#ff8800', banner: 'https://cdn.example/b.png', icon: 'https://cdn.example/i.png' } };
    const { unmount } = await renderPage(pageFake(NOT_INSTALLED), branded, { online: true, playersOnline: 4, playersMax: 50 });
    const page = document.querySelector('.server-profile-page') as HTMLElement;
    expect(page.style.getPropertyValue('--server-accent')).toBe('#ff8800');
    expect((document.querySelector('.server-hero') as HTMLElement).style.backgroundImage).toContain('https://cdn.example/b.png');
    expect(document.querySelector('.server-icon img')?.getAttribute('src')).toBe('https://cdn.example/i.png');
    expect(document.querySelector('.server-player-badge')?.textContent).toBe('● 4/50 joueurs');
    expect([...document.querySelectorAll('.server-tags .tag')].map((t) => t.textContent)).toEqual([
      'Minecraft 1.21.1',
      'fabric',
      'Pack 1.4.0',
      'survie.example',
    ]);
    unmount();

    await renderPage(pageFake(NOT_INSTALLED), { ...SURVIE, name: 'éden' });
    expect((document.querySelector('.server-profile-page') as HTMLElement).style.getPropertyValue('--server-accent')).toBe('#8bd450');
    expect((document.querySelector('.server-hero') as HTMLElement).style.backgroundImage).toBe('');
    expect(document.querySelector('.server-icon')?.textContent).toBe('É');
    const badge = document.querySelector('.server-player-badge') as HTMLElement;
    expect([badge.textContent, badge.className]).toEqual(['● Hors ligne', 'server-player-badge offline']);
  });

  it.each([
    [59, '< 1 min'],
    [3600, '1 h 00 min'],
    [7500, '2 h 05 min'],
    [3540, '59 min'],
  ])('play time of %i s reads "%s"', async (seconds, text) => {
    await renderPage(pageFake(INSTALLED, [managed({ playTimeSeconds: seconds })]));
    expect(document.querySelector('.playtime-pill strong')?.textContent).toBe(text);
  });

  it('only a stored minimum: custom RAM off, fields 3072 and 8192, Play sends the memory as null (automatic)', async () => {
    const { user, fake } = await renderPage(pageFake(INSTALLED, [managed({ memoryMinMb: 3072 })]));
    expect((screen.getByRole('checkbox', { name: /RAM personnalisée/ }) as HTMLInputElement).checked).toBe(false);
    expect([field('Minimum (Mo)').value, field('Maximum (Mo)').value]).toEqual(['3072', '8192']);
    expect(field('Minimum (Mo)').disabled).toBe(true);
    await user.click(play());
    await advance();
    expect(fake.callsOf('updateInstancePreferences')).toEqual([
      [{ id: 'srv', memoryMinMb: null, memoryMaxMb: null, autoConnect: false, preservePersonalFiles: true }],
    ]);
    expect(fake.callsOf('launchServerProfile')).toEqual([['survie']]);
  });

  it('a refused custom minimum of 256 shows the core text and starts nothing', async () => {
    const fake = pageFake(INSTALLED, [managed()]).reject(
      'updateInstancePreferences',
      'La mémoire minimale doit être d’au moins 512 Mo.',
    );
    const { user } = await renderPage(fake);
    await user.click(screen.getByRole('checkbox', { name: /RAM personnalisée/ }));
    await user.clear(field('Minimum (Mo)'));
    await user.type(field('Minimum (Mo)'), '256');
    await user.click(play());
    await advance();
    expect(fake.callsOf('updateInstancePreferences')[0][0]).toMatchObject({ memoryMinMb: 256, memoryMaxMb: 8192 });
    expect(errorLine()).toBe('La mémoire minimale doit être d’au moins 512 Mo.');
    expect(fake.callsOf('launchServerProfile')).toEqual([]);
    expect(play().disabled).toBe(false);
  });

  it('Save sends the settings without reloading the status; its failure goes to the error line', async () => {
    const fake = pageFake(INSTALLED, [managed()]).hold('updateInstancePreferences');
    const { user } = await renderPage(fake);
    await user.click(screen.getByRole('checkbox', { name: /Connexion automatique/ }));
    const save = screen.getByRole('button', { name: /Enregistrer les paramètres du profil|Enregistrement…/ }) as HTMLButtonElement;
    await user.click(save);
    expect([save.disabled, save.querySelector('.stable-label-text')?.textContent]).toEqual([true, 'Enregistrement…']);
    expect(fake.callsOf('updateInstancePreferences')).toEqual([
      [{ id: 'srv', memoryMinMb: null, memoryMaxMb: null, autoConnect: true, preservePersonalFiles: true }],
    ]);
    fake.deferredCalls('updateInstancePreferences')[0].reject('Instance introuvable');
    await advance();
    expect(errorLine()).toBe('Instance introuvable');
    expect(save.disabled).toBe(false);
    expect(fake.callsOf('getServerProfileStatus')).toHaveLength(1);
    expect(screen.getByText('Après JOUER, Minecraft rejoint directement survie.example.')).toBeTruthy();
  });

  it('a sync shows servers:progress while busy, then reloads the status keeping typed memory', async () => {
    const fake = pageFake(INSTALLED, [managed({ memoryMinMb: 2048, memoryMaxMb: 4096 })]).hold('syncServerProfile');
    const { user } = await renderPage(fake);
    act(() => fake.emit('onServerSyncProgress', { stage: 'pack', current: 1, total: 10, message: 'avant' }));
    expect(document.querySelector('.launch-progress')).toBeNull();

    await user.clear(field('Maximum (Mo)'));
    await user.type(field('Maximum (Mo)'), '6144');
    await user.click(screen.getByRole('button', { name: 'Synchroniser' }));
    expect(play().textContent).toContain('PRÉPARATION…');
    expect((screen.getByRole('button', { name: 'Réparer' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Dossier' }) as HTMLButtonElement).disabled).toBe(false);
    act(() => fake.emit('onServerSyncProgress', { stage: 'pack', current: 3, total: 10, message: 'pack.zip' }));
    const block = document.querySelector('.launch-progress') as HTMLElement;
    expect(within(block).getByText('pack.zip')).toBeTruthy();
    expect(within(block).getByText('30%')).toBeTruthy();

    fake.deferredCalls('syncServerProfile')[0].resolve(null);
    await advance();
    expect(fake.callsOf('getServerProfileStatus')).toHaveLength(2);
    expect(document.querySelector('.launch-progress')).toBeNull();
    expect(field('Maximum (Mo)').value).toBe('6144');
    expect((screen.getByRole('checkbox', { name: /RAM personnalisée/ }) as HTMLInputElement).checked).toBe(true);
  });

  it.each([
    ['Synchroniser', 'syncServerProfile'],
    ['Réparer', 'repairServerProfile'],
    ['JOUER', 'launchServerProfile'],
  ] as const)('while "%s" runs, the options and resource-pack cards take no change and say why', async (label, method) => {
    const fake = pageFake(INSTALLED, [managed(), instance('autre', { name: 'Autre' })])
      .answer('listInstanceResourcepacks', [{ name: 'A', enabled: false, order: null, iconDataUrl: null }])
      .hold(method);
    const { user } = await renderPage(fake);
    await user.click(screen.getByRole('button', { name: /Packs de ressources/ }));
    const locked = () => [
      (screen.getByRole('button', { name: 'Copier les options' }) as HTMLButtonElement).disabled,
      (screen.getByRole('button', { name: 'Importer des contrôles' }) as HTMLButtonElement).disabled,
      (screen.getByRole('button', { name: 'Activer A' }) as HTMLButtonElement).disabled,
      document.querySelectorAll('.content-sync-note').length,
    ];
    expect(locked()).toEqual([false, false, false, 0]);

    await user.click(label === 'JOUER' ? play() : screen.getByRole('button', { name: label }));
    expect(locked()).toEqual([true, true, true, 2]);
    expect([...document.querySelectorAll('.content-sync-note')].map((note) => note.textContent)).toEqual([
      'Synchronisation du profil en cours : disponible une fois qu’elle est terminée.',
      'Synchronisation du profil en cours : disponible une fois qu’elle est terminée.',
    ]);

    fake.deferredCalls(method)[0].resolve(method === 'launchServerProfile' ? { pid: 7 } : null);
    await advance();
    expect(locked()).toEqual([false, false, false, 0]);
  });

  it('a refusal of the options card (a sync of another launcher) is brought into view in the error line', async () => {
    const syncing = 'Synchronisation du profil en cours : réessaie une fois qu’elle est terminée.';
    const fake = pageFake(INSTALLED, [managed(), instance('autre', { name: 'Autre' })]).reject('copyInstanceOptions', syncing);
    const shown = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(() => {});
    try {
      const { user } = await renderPage(fake);
      expect(shown).not.toHaveBeenCalled();
      await user.click(screen.getByRole('button', { name: 'Copier les options' }));
      await advance();
      expect(errorLine()).toBe(syncing);
      expect(shown.mock.contexts).toEqual([document.querySelector('.launch-error')]);
    } finally {
      shown.mockRestore();
    }
  });

  it('a failed repair shows its text; the next run clears it', async () => {
    const fake = pageFake(INSTALLED, [managed()]).reject('repairServerProfile', 'SHA-1 invalide: pack.zip');
    const { user } = await renderPage(fake);
    await user.click(screen.getByRole('button', { name: 'Réparer' }));
    await advance();
    expect(errorLine()).toBe('SHA-1 invalide: pack.zip');
    fake.hold('syncServerProfile');
    await user.click(screen.getByRole('button', { name: 'Synchroniser' }));
    expect(errorLine()).toBeNull();
  });

  it('the previous profile\'s late status changes nothing on the next profile\'s page', async () => {
    const fake = pageFake(NOT_INSTALLED, [managed()]).hold('getServerProfileStatus');
    const { rerender } = await renderPage(fake);
    act(() => fake.emit('onGameLog', 'ancienne sortie\n'));
    rerender(<ServerProfilePage profile={profile('autre', { name: 'Autre' })} liveStatus={undefined} />);
    await advance();
    expect(document.querySelector('.console-card')).toBeNull();
    const [first, second] = fake.deferredCalls('getServerProfileStatus');
    first.resolve(INSTALLED);
    await advance();
    expect(screen.getByText('Pas encore installé')).toBeTruthy();
    expect(screen.queryByText('PARAMÈTRES DU PROFIL')).toBeNull();
    second.resolve(NOT_INSTALLED);
    await advance();
    expect(screen.getByText('Pas encore installé')).toBeTruthy();
    expect(fake.listenerCount('onGameLog')).toBe(1);
    expect(fake.listenerCount('onServerSyncProgress')).toBe(1);
  });

  it('keeps the last 12000 characters of the game log; Play and "Effacer" empty it', async () => {
    const fake = pageFake(NOT_INSTALLED).hold('launchServerProfile');
    const { user } = await renderPage(fake);
    act(() => fake.emit('onGameLog', 'a'.repeat(11990)));
    act(() => fake.emit('onGameLog', 'b'.repeat(20)));
    const text = document.querySelector('.console-card pre')?.textContent ?? '';
    expect([text.length, text.endsWith('b'.repeat(20))]).toEqual([12000, true]);
    await user.click(screen.getByRole('button', { name: 'Effacer' }));
    expect(document.querySelector('.console-card')).toBeNull();
    act(() => fake.emit('onGameLog', 'x'));
    await user.click(play());
    expect(document.querySelector('.console-card')).toBeNull();
  });
});
