import { act, fireEvent, renderHook, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useUnreadCount } from '../src/shell/useUnreadCount';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, renderShell, shellFake, useFakeTimers } from './kit/render';
import { account } from './kit/records';

const steve = account('steve', { uuid: 'uuid-me', active: true });
const bob = { uuid: 'uuid-bob', username: 'Bob', skinUrl: null, online: true };
const carol = { uuid: 'uuid-carol', username: 'Carol', skinUrl: null, online: false };
const MARKER = 'pellux:social:read:uuid-me:uuid-bob';
const msg = (id: number, senderUuid: string) => ({ id: String(id), senderUuid, kind: 'text', body: '', createdAt: '' });

function unreadFake(fake: FakeLauncher = shellFake()): FakeLauncher {
  return fake
    .answer('listAccounts', [steve])
    .answer('socialFriends', [
      { user: bob, status: 'accepted', direction: 'outgoing' },
      { user: carol, status: 'pending', direction: 'incoming' },
      { user: { ...carol, uuid: 'uuid-dan' }, status: 'pending', direction: 'outgoing' },
    ])
    .answer('socialMessages', [msg(58, bob.uuid), msg(59, 'uuid-me'), msg(60, bob.uuid)])
    .answer('checkLauncherUpdate', null);
}

const badge = () => document.querySelector('.nav-badge')?.textContent ?? null;

describe('shell: unread badge', () => {
  it.each([
    ['57', '57', '3'],
    ['abc', null, '3'],
    ['59', '59', '2'],
  ])('with the marker %j asks after %j and shows %j', async (marker, after, shown) => {
    localStorage.setItem(MARKER, marker);
    const { fake } = await renderShell(unreadFake());
    await advance();
    expect(fake.callsOf('socialMessages')).toEqual([['uuid-me', bob.uuid, after]]);
    expect(badge()).toBe(shown);
  });

  it('counts again every 20 s and on social-read; a failed friend list keeps the count', async () => {
    localStorage.setItem(MARKER, '57');
    const { fake } = await renderShell(unreadFake());
    await advance();
    expect(badge()).toBe('3');
    localStorage.setItem(MARKER, '60');
    window.dispatchEvent(new Event('pellux:social-read'));
    await advance();
    expect(badge()).toBe('1');
    fake.reject('socialFriends', 'hors ligne');
    await advance(20000);
    expect(fake.callsOf('socialFriends').length).toBe(3);
    expect(badge()).toBe('1');
  });

  it("drops a former account's run and an older run's late answer", async () => {
    useFakeTimers();
    const fake = installFakeLauncher().hold('socialFriends').answer('socialMessages', []);
    const { result, rerender } = renderHook(({ uuid }) => useUnreadCount(uuid), { initialProps: { uuid: 'uuid-a' as string | null } });
    await advance();
    rerender({ uuid: 'uuid-b' });
    await advance();
    const [forA, forB] = fake.deferredCalls('socialFriends');
    forA.resolve([{ user: carol, status: 'pending', direction: 'incoming' }]);
    await advance();
    expect(result.current).toBe(0);

    window.dispatchEvent(new Event('pellux:social-read'));
    await advance();
    const newer = fake.deferredCalls('socialFriends')[2];
    newer.resolve([{ user: carol, status: 'pending', direction: 'incoming' }]);
    await advance();
    expect(result.current).toBe(1);
    forB.resolve([
      { user: carol, status: 'pending', direction: 'incoming' },
      { user: bob, status: 'pending', direction: 'incoming' },
    ]);
    await advance();
    expect(result.current).toBe(1);

    rerender({ uuid: null });
    await advance();
    expect(result.current).toBe(0);
  });
});

describe('shell: update offer', () => {
  const offer = { version: '2.0.0', notes: 'Plus rapide\n\n\nSkins HD', url: 'https://dl.example/setup.exe', signature: 'sig' };

  it('a null check shows no dialog and is never asked again', async () => {
    const { fake } = await renderShell(shellFake().answer('checkLauncherUpdate', null));
    await advance(1799);
    expect(fake.callsOf('checkLauncherUpdate')).toEqual([]);
    await advance(1);
    await advance(60000);
    expect(fake.callsOf('checkLauncherUpdate')).toEqual([[]]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('empty notes show the default line alone; blank lines give no empty blocks', async () => {
    await renderShell(shellFake().answer('checkLauncherUpdate', { version: '2.0.0', notes: '' }));
    await advance(1800);
    expect(screen.getByRole('heading', { name: 'Pellux Launcher 2.0.0' })).toBeTruthy();
    expect([...document.querySelectorAll('.update-notes p')].map((p) => p.textContent)).toEqual([
      'Une nouvelle version de Pellux Launcher est disponible.',
    ]);
  });

  it('"Plus tard" and Escape close it for good; the backdrop does nothing', async () => {
    const { user } = await renderShell(shellFake().answer('checkLauncherUpdate', offer));
    await advance(1800);
    expect([...document.querySelectorAll('.update-notes p')].map((p) => p.textContent)).toEqual(['Plus rapide', 'Skins HD']);
    expect(document.activeElement?.textContent).toBe('Mettre à jour');
    const backdrop = document.querySelector('.modal-backdrop') as HTMLElement;
    fireEvent.pointerDown(backdrop);
    fireEvent.click(backdrop);
    expect(screen.getByRole('dialog')).toBeTruthy();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('installs the same offer object with progress; a failure shows its text and enables both buttons', async () => {
    const fake = shellFake().answer('checkLauncherUpdate', offer).hold('installLauncherUpdate');
    const { user } = await renderShell(fake);
    await advance(1800);
    await user.click(screen.getByRole('button', { name: 'Mettre à jour' }));
    expect(fake.callsOf('installLauncherUpdate')[0][0]).toBe(offer);
    expect(screen.getByText('Téléchargement et installation…')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Plus tard' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Mise à jour…' }) as HTMLButtonElement).disabled).toBe(true);
    const progress = (current: number, total: number) =>
      fake.emit('onLauncherUpdateProgress', { stage: 'download', current, total, message: '' });
    const percent = () => document.querySelector('.update-progress-line')?.lastElementChild?.textContent;
    act(() => progress(5, 0));
    expect(percent()).toBe('0%');
    act(() => progress(1, 3));
    expect(percent()).toBe('33%');
    expect((document.querySelector('.update-bar > div') as HTMLElement).style.width).toBe('33%');
    act(() => progress(7, 3));
    expect(percent()).toBe('100%');
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog')).toBeTruthy();

    fake.deferredCalls('installLauncherUpdate')[0].reject('Signature de la mise à jour invalide');
    await advance();
    expect(screen.getByRole('alert').textContent).toBe('Signature de la mise à jour invalide');
    expect(screen.queryByText('Téléchargement et installation…')).toBeNull();
    expect((screen.getByRole('button', { name: 'Plus tard' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole('button', { name: 'Mettre à jour' }) as HTMLButtonElement).disabled).toBe(false);
    expect(fake.listenerCount('onLauncherUpdateProgress')).toBe(0);
  });

  it('a failed check only warns on the console', async () => {
    const { fake } = await renderShell(shellFake().reject('checkLauncherUpdate', 'catalogue injoignable'));
    await advance(1800);
    expect(fake.callsOf('checkLauncherUpdate')).toHaveLength(1);
    expect(console.warn).toHaveBeenCalledWith('[PELLUX] Vérification de mise à jour impossible', 'catalogue injoignable');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
