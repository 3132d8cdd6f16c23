import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { HomePage } from '../src/pages/HomePage';
import type { LiveStatusMap, ServerProfile } from '../src/records';
import { STORAGE_KEYS } from '../src/storage';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, pressTwiceAtOnce, setupUser, useFakeTimers } from './kit/render';
import { account, instance, profile } from './kit/records';

const KEY = STORAGE_KEYS.homePersonalInstance;

async function renderHome(
  _fake: FakeLauncher,
  { catalog = [], liveStatus = {} }: { catalog?: ServerProfile[]; liveStatus?: LiveStatusMap } = {},
) {
  useFakeTimers();
  const user = setupUser();
  const onOpenInstances = vi.fn();
  const onOpenServer = vi.fn();
  const view = render(
    <HomePage onOpenInstances={onOpenInstances} onOpenServer={onOpenServer} catalog={catalog} liveStatus={liveStatus} />,
  );
  await advance();
  return { ...view, user, onOpenInstances, onOpenServer };
}

const homeFake = (instances: unknown[], accounts: unknown[] = []) =>
  installFakeLauncher().answer('listInstances', instances).answer('listAccounts', accounts);

const play = () => screen.getByRole('button', { name: /^(Jouer|Préparation)$/ }) as HTMLButtonElement;
const trigger = () => screen.getByRole('button', { expanded: false, name: /Minecraft|1\.21/ });
const consoleText = () => document.querySelector('.console-card pre')?.textContent ?? null;

describe('home page', () => {
  it.each([
    ['no instance', []],
    ['only managed instances', [instance('srv', { sourceProfileId: 'hub' })]],
  ])('with %s: nothing to play, "Créer" and no picker', async (_name, list) => {
    const fake = homeFake(list, [account('a'), account('b')]);
    const { user, onOpenInstances } = await renderHome(fake);
    expect(screen.getByRole('heading', { name: 'Aucune instance' })).toBeTruthy();
    expect(screen.getByText('Crée une instance personnelle pour commencer.')).toBeTruthy();
    expect(play().disabled).toBe(true);
    expect(document.querySelector('.home-instance-dropdown')).toBeNull();
    expect(document.querySelector('.pellux-multi-account')).toBeNull();
    expect(fake.callsOf('listAccounts')).toEqual([]);
    await user.click(screen.getByRole('button', { name: 'Créer' }));
    expect(onOpenInstances).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ['a deleted instance', 'gone'],
    ['a managed instance', 'srv'],
    ['nothing', null],
  ])('a stored id naming %s is replaced by the first personal one', async (_name, stored) => {
    if (stored) localStorage.setItem(KEY, stored);
    await renderHome(
      homeFake([
        instance('srv', { sourceProfileId: 'hub', name: 'Géré' }),
        instance('one', { name: 'Une', loader: 'fabric', loaderVersion: '0.16.5' }),
        instance('two', { name: 'Deux' }),
      ]),
    );
    expect(screen.getByRole('heading', { name: 'Une' })).toBeTruthy();
    expect(screen.getByText('Minecraft 1.21.1 · fabric 0.16.5')).toBeTruthy();
    expect(localStorage.getItem(KEY)).toBe('one');
    expect(screen.getByRole('button', { name: 'Gérer' })).toBeTruthy();
  });

  it('keeps a stored personal instance current', async () => {
    localStorage.setItem(KEY, 'two');
    await renderHome(homeFake([instance('one'), instance('two', { name: 'Deux' })]));
    expect(screen.getByRole('heading', { name: 'Deux' })).toBeTruthy();
    expect(localStorage.getItem(KEY)).toBe('two');
  });

  it.each([
    ['"Jouer"', 'launchInstance', play],
    ['"Lancer une deuxième session"', 'launchInstanceWithAccount', () => screen.getByRole('button', { name: 'Lancer une deuxième session' })],
  ] as const)('two presses of %s before the page draws again start one game', async (_what, method, target) => {
    const fake = homeFake([instance('one')], [account('alex'), account('steve', { active: true })]).hold(method);
    await renderHome(fake);
    await pressTwiceAtOnce(target());
    expect(fake.callsOf(method)).toHaveLength(1);
  });

  it('shows progress while launching; the next Play starts without the last payload', async () => {
    const fake = homeFake([instance('one')]).hold('launchInstance');
    const { user } = await renderHome(fake);
    await user.click(play());
    expect(fake.callsOf('launchInstance')).toEqual([['one']]);
    expect(play().disabled).toBe(true);
    expect(play().textContent).toContain('Préparation');
    expect(document.querySelector('.home-progress')).toBeNull();

    act(() => fake.emit('onInstallProgress', { stage: 'minecraft', current: 1, total: 4, message: 'Bibliothèques' }));
    const block = document.querySelector('.home-progress') as HTMLElement;
    expect(within(block).getByText('Bibliothèques')).toBeTruthy();
    expect(within(block).getByText('25%')).toBeTruthy();
    const bar = within(block).getByRole('progressbar');
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuemax')]).toEqual(['1', '4']);

    act(() => fake.emit('onInstallProgress', { stage: 'done', current: 4, total: 4, message: 'Fini' }));
    fake.deferredCalls('launchInstance')[0].resolve(null);
    await advance();
    expect(document.querySelector('.home-progress')).toBeNull();
    expect(play().disabled).toBe(false);

    await user.click(play());
    expect(document.querySelector('.home-progress')).toBeNull();
    act(() => fake.emit('onInstallProgress', { stage: 'java', current: 0, total: 0, message: 'Java' }));
    const again = document.querySelector('.home-progress') as HTMLElement;
    expect(within(again).getByText('0%')).toBeTruthy();
    expect(within(again).getByRole('progressbar').getAttribute('aria-valuemax')).toBe('1');
  });

  it('a rejected launch shows its text; the next Play clears it', async () => {
    const fake = homeFake([instance('one')]).reject('launchInstance', 'Java introuvable');
    const { user } = await renderHome(fake);
    await user.click(play());
    await advance();
    expect(screen.getByRole('alert').textContent).toBe('Java introuvable');
    expect(screen.getByRole('alert').className).toBe('launch-error');
    fake.hold('launchInstance');
    await user.click(play());
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps the last 12000 characters of the game output; "Effacer" and Play empty it', async () => {
    const fake = homeFake([instance('one')]).hold('launchInstance');
    const { user } = await renderHome(fake);
    expect(consoleText()).toBeNull();
    act(() => fake.emit('onGameLog', 'a'.repeat(6000)));
    act(() => fake.emit('onGameLog', 'b'.repeat(6999) + '\n'));
    expect(consoleText()).toBe('a'.repeat(5000) + 'b'.repeat(6999) + '\n');
    expect(screen.getByText('LOGS MINECRAFT')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Effacer' }));
    expect(consoleText()).toBeNull();
    act(() => fake.emit('onGameLog', 'ligne\n'));
    await user.click(play());
    expect(consoleText()).toBeNull();
  });

  it('leaving the page leaves no subscription behind', async () => {
    const fake = homeFake([instance('one')]);
    const { unmount } = await renderHome(fake);
    expect(fake.listenerCount('onInstallProgress')).toBe(1);
    expect(fake.listenerCount('onGameLog')).toBe(1);
    unmount();
    expect(fake.listenerCount('onInstallProgress')).toBe(0);
    expect(fake.listenerCount('onGameLog')).toBe(0);
  });

  it('lists the servers with their live state, accent and initial, and opens a profile', async () => {
    const catalog = [
      profile('a', { name: 'alpha', shortDescription: 'Court', branding: { accent: '#ff0000', banner: null, icon: null } }),
      profile('b', { name: 'Beta', description: 'Longue', branding: { accent: null, banner: null, icon: 'https://x/icon.png' }, pack: { version: '2.1', manifest: null } }),
    ];
    const { user, onOpenServer } = await renderHome(homeFake([instance('one'), instance('srv', { sourceProfileId: 'a' })]), {
      catalog,
      liveStatus: { a: { online: true, playersOnline: 3, playersMax: 20 } },
    });
    const rows = [...document.querySelectorAll<HTMLElement>('.home-server-row')];
    expect(rows).toHaveLength(2);
    expect(rows[0].style.getPropertyValue('--server-accent')).toBe('#ff0000');
    expect(rows[1].style.getPropertyValue('--server-accent')).toBe('#8bd450');
    expect(rows[0].querySelector('.home-server-icon')!.textContent).toBe('a');
    expect(rows[0].querySelector('.home-server-state')!.className).toBe('home-server-state online');
    expect(rows[0].querySelector('.home-server-state')!.textContent).toBe('●3/20');
    expect(rows[1].querySelector('.home-server-state')!.textContent).toBe('●Hors ligne');
    expect(rows[1].querySelector('.home-server-copy')!.textContent).toBe('BetaLongue');
    expect(rows[1].querySelector('.home-server-meta')!.textContent).toBe('1.21.1fabricv2.1');
    expect(document.querySelector('.home-count')!.textContent).toBe('2 profils hub');
    expect(document.querySelector('.home-summary')!.textContent).toContain('2 instances locales');
    await user.click(rows[1]);
    expect(onOpenServer).toHaveBeenCalledWith('b');
  });

  it('an empty catalog shows no servers section and a count of 0', async () => {
    await renderHome(homeFake([]));
    expect(document.querySelector('.home-library')).toBeNull();
    expect(document.querySelector('.home-count')!.textContent).toBe('0 profils hub');
  });
});

describe('instance dropdown', () => {
  const two = () => homeFake([instance('one', { name: 'Une' }), instance('two', { name: 'Deux' }), instance('srv', { sourceProfileId: 'x' })]);

  it('lists the personal instances; a pointer press picks and stores one', async () => {
    const fake = two();
    const { user } = await renderHome(fake);
    await user.click(trigger());
    const list = screen.getByRole('listbox');
    const options = within(list).getAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['UneMinecraft 1.21.1 · vanilla●', 'DeuxMinecraft 1.21.1 · vanilla']);
    expect(options[0].getAttribute('aria-selected')).toBe('true');
    expect(document.querySelector('.home-instance-dropdown')!.className).toBe('home-instance-dropdown open');
    fireEvent.pointerDown(options[1]);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Deux' })).toBeTruthy();
    expect(localStorage.getItem(KEY)).toBe('two');
  });

  it('works from the keyboard: arrows move, Enter picks, Escape closes and focus returns', async () => {
    const { user } = await renderHome(two());
    trigger().focus();
    await user.keyboard('{Enter}');
    expect(document.activeElement!.textContent).toContain('Une');
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement!.textContent).toContain('Deux');
    await user.keyboard('{Enter}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(localStorage.getItem(KEY)).toBe('two');
    expect(document.activeElement).toBe(trigger());

    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('listbox')).toBeTruthy();
    await user.keyboard('{ArrowDown}');
    await user.keyboard(' ');
    expect(localStorage.getItem(KEY)).toBe('one');

    await user.keyboard('{Enter}');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(trigger());
    expect(localStorage.getItem(KEY)).toBe('one');
  });

  it('a press outside closes it', async () => {
    const { user } = await renderHome(two());
    await user.click(trigger());
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

describe('second-session picker', () => {
  it('is absent with one account', async () => {
    const fake = homeFake([instance('one')], [account('steve', { active: true })]);
    await renderHome(fake);
    expect(fake.callsOf('listAccounts')).toHaveLength(1);
    expect(document.querySelector('.pellux-multi-account')).toBeNull();
  });

  it('with the second account active, preselects the first and launches under it', async () => {
    const fake = homeFake([instance('one')], [account('alex'), account('steve', { active: true })]).hold(
      'launchInstanceWithAccount',
    );
    const { user } = await renderHome(fake);
    const picker = document.querySelector('.pellux-multi-account') as HTMLElement;
    expect(picker.getAttribute('title')).toBe('Lancer une deuxième session sans fermer la première');
    const select = within(picker).getByRole('combobox', { name: 'Compte de la session supplémentaire' }) as HTMLSelectElement;
    expect(select.value).toBe('alex');
    expect([...select.options].map((o) => o.textContent)).toEqual(['alex', 'steve (actif)']);

    const launch = within(picker).getByRole('button', { name: 'Lancer une deuxième session' }) as HTMLButtonElement;
    await user.click(launch);
    expect(fake.callsOf('launchInstanceWithAccount')).toEqual([['one', 'alex']]);
    expect(launch.disabled).toBe(true);
    expect(within(picker).getByRole('button', { name: 'Préparation…' })).toBe(launch);
    // The picker's launch leaves the page's Play alone.
    expect(play().disabled).toBe(false);
    fake.deferredCalls('launchInstanceWithAccount')[0].resolve(null);
    await advance();
    expect(launch.disabled).toBe(false);
  });

  it('a failed launch shows the text in an alert and the picker becomes usable again', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const fake = homeFake([instance('one')], [account('alex', { active: true }), account('steve')]).reject(
      'launchInstanceWithAccount',
      'Compte expiré',
    );
    const { user } = await renderHome(fake);
    const select = screen.getByRole('combobox', { name: 'Compte de la session supplémentaire' }) as HTMLSelectElement;
    expect(select.value).toBe('steve');
    await user.click(screen.getByRole('button', { name: 'Lancer une deuxième session' }));
    await advance();
    expect(alert).toHaveBeenCalledWith('Compte expiré');
    expect((screen.getByRole('button', { name: 'Lancer une deuxième session' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('is disabled while the page launches', async () => {
    const fake = homeFake([instance('one')], [account('alex'), account('steve')]).hold('launchInstance');
    const { user } = await renderHome(fake);
    await user.click(play());
    expect((screen.getByRole('button', { name: 'Lancer une deuxième session' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
