import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { AccountsPage, lastCheckText } from '../src/pages/AccountsPage';
import { accountsStore } from '../src/stores';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, pressTwiceAtOnce, renderSettled } from './kit/render';
import { account } from './kit/records';

// The shell's accounts: the shared store the page writes.
const shellAccounts = () => accountsStore.current();

async function renderAccounts(_fake: FakeLauncher) {
  return renderSettled(<AccountsPage />);
}

const card = (name: string) => screen.getByRole('heading', { name }).closest('.account-card') as HTMLElement;
const addButton = () => screen.getByRole('button', { name: /Ajouter un compte Microsoft|Connexion…/ }) as HTMLButtonElement;
const alex = account('alex', { skinUrl: null });
const steve = account('steve', { active: true, lastRefreshAt: '2026-03-04T05:06:07Z' });

describe('accounts page', () => {
  it('no account: the empty card, and the shell receives an empty list', async () => {
    await renderAccounts(installFakeLauncher().answer('listAccounts', []));
    expect(screen.getByRole('heading', { name: 'Aucun compte connecté' })).toBeTruthy();
    expect(
      screen.getByText(
        'Ajoute ton compte Microsoft. Le launcher récupérera ensuite ton profil Minecraft Java, ton UUID et ton skin.',
      ),
    ).toBeTruthy();
    expect(shellAccounts()).toEqual([]);
  });

  it('a failed read leaves the empty card and the error text', async () => {
    await renderAccounts(installFakeLauncher().reject('listAccounts', 'Index des comptes illisible'));
    expect(screen.getByRole('alert').textContent).toBe('Index des comptes illisible');
    expect(screen.getByRole('heading', { name: 'Aucun compte connecté' })).toBeTruthy();
  });

  it('shows each account; the active one has "ACTIF", account-active and no "Utiliser"', async () => {
    await renderAccounts(installFakeLauncher().answer('listAccounts', [alex, steve]));
    const active = card('steve');
    expect(active.className).toBe('card account-card account-active');
    expect(within(active).getByText('ACTIF')).toBeTruthy();
    expect(within(active).getAllByRole('button').map((b) => b.textContent)).toEqual(['Actualiser', 'Supprimer']);
    expect(within(active).getByText('uuid-steve')).toBeTruthy();
    expect(within(active).getByText(`Dernière vérification : ${lastCheckText(steve.lastRefreshAt)}`)).toBeTruthy();

    const other = card('alex');
    expect(other.className).toBe('card account-card');
    expect(within(other).queryByText('ACTIF')).toBeNull();
    expect(within(other).getAllByRole('button').map((b) => b.textContent)).toEqual(['Utiliser', 'Actualiser', 'Supprimer']);
    expect(within(other).getByRole('img', { name: 'Tête de alex' }).textContent).toBe('A');
  });

  it('formats the last check in the default locale; an unreadable date stays as stored', () => {
    const date = new Date('2026-03-04T05:06:07Z');
    expect(lastCheckText('2026-03-04T05:06:07Z')).toBe(
      date.toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'short' }),
    );
    expect(lastCheckText('hier')).toBe('hier');
  });

  it('the add button reads "Connexion…" until the sign-in settles, then the list is read again', async () => {
    const fake = installFakeLauncher().answer('listAccounts', []).hold('loginMicrosoft');
    const { user } = await renderAccounts(fake);
    await user.click(addButton());
    expect(addButton().disabled).toBe(true);
    expect(addButton().querySelector('.stable-label-text')!.textContent).toBe('Connexion…');
    fake.answer('listAccounts', [steve]);
    fake.deferredCalls('loginMicrosoft')[0].resolve(null);
    await advance();
    expect(addButton().disabled).toBe(false);
    expect(addButton().querySelector('.stable-label-text')!.textContent).toBe('+ Ajouter un compte Microsoft');
    expect(shellAccounts()).toEqual([steve]);
    expect(card('steve')).toBeTruthy();
  });

  it('an abandoned sign-in shows the core text; the next action clears it', async () => {
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]).reject('loginMicrosoft', 'Connexion annulée');
    const { user } = await renderAccounts(fake);
    await user.click(addButton());
    await advance();
    expect(screen.getByRole('alert').textContent).toBe('Connexion annulée');
    fake.hold('refreshAccount');
    await user.click(within(card('alex')).getByRole('button', { name: 'Actualiser' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(fake.callsOf('refreshAccount')).toEqual([['alex']]);
    expect((within(card('steve')).getByRole('button', { name: 'Actualiser' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(card('alex')).getByRole('button', { name: 'Utiliser' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(card('alex')).getByRole('button', { name: 'Supprimer' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    ['"+ Ajouter un compte Microsoft"', 'loginMicrosoft', () => addButton()],
    ['"Utiliser"', 'setActiveAccount', () => within(card('alex')).getByRole('button', { name: 'Utiliser' })],
    ['"Actualiser"', 'refreshAccount', () => within(card('alex')).getByRole('button', { name: 'Actualiser' })],
  ] as const)('two presses of %s before the page draws again send one request', async (_what, method, button) => {
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]).hold(method);
    await renderAccounts(fake);
    await pressTwiceAtOnce(button());
    expect(fake.callsOf(method)).toHaveLength(1);
  });

  it('"Utiliser" hands the returned list to the shell', async () => {
    const swapped = [account('alex', { active: true }), account('steve')];
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]).answer('setActiveAccount', swapped);
    const { user } = await renderAccounts(fake);
    await user.click(within(card('alex')).getByRole('button', { name: 'Utiliser' }));
    await advance();
    expect(fake.callsOf('setActiveAccount')).toEqual([['alex']]);
    expect(shellAccounts()).toEqual(swapped);
    expect(card('alex').className).toContain('account-active');
  });
});

describe('removal dialog', () => {
  const openDialog = async (fake: FakeLauncher) => {
    const view = await renderAccounts(fake);
    const opener = within(card('steve')).getByRole('button', { name: 'Supprimer' });
    await view.user.click(opener);
    return { ...view, opener, dialog: screen.getByRole('dialog') };
  };

  it('asks "Retirer steve ?"; "Oui, retirer" hands the returned list to the shell and closes', async () => {
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]).hold('removeAccount');
    const { user, dialog } = await openDialog(fake);
    expect(dialog.className).toContain('account-delete-modal');
    expect(dialog.parentElement!.className).toContain('pellux-modal-backdrop');
    expect(within(dialog).getByRole('heading', { name: 'Retirer steve ?' })).toBeTruthy();
    expect(within(dialog).getByText('RETIRER LE COMPTE')).toBeTruthy();
    expect(within(dialog).getByText('Tu pourras le reconnecter plus tard avec Microsoft.').className).toBe(
      'account-delete-note',
    );
    expect(within(dialog).getByRole('img', { name: 'Tête de steve' }).className).toContain('account-delete-avatar');
    expect(document.activeElement).toBe(within(dialog).getByRole('button', { name: 'Non, garder' }));

    await user.click(within(dialog).getByRole('button', { name: 'Oui, retirer' }));
    expect(fake.callsOf('removeAccount')).toEqual([['steve']]);
    expect((within(dialog).getAllByRole('button') as HTMLButtonElement[]).map((b) => b.disabled)).toEqual([true, true]);
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog')).toBe(dialog);

    const after = [account('alex', { active: true })];
    fake.deferredCalls('removeAccount')[0].resolve(after);
    await advance();
    expect(shellAccounts()).toEqual(after);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('heading', { name: 'steve' })).toBeNull();
  });

  it('two presses of "Oui, retirer" before the page draws again remove once', async () => {
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]).hold('removeAccount');
    const { dialog } = await openDialog(fake);
    await pressTwiceAtOnce(within(dialog).getByRole('button', { name: 'Oui, retirer' }));
    expect(fake.callsOf('removeAccount')).toEqual([['steve']]);
  });

  it('a failed removal keeps the dialog open with its buttons enabled and shows the text', async () => {
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]).reject('removeAccount', 'Trousseau verrouillé');
    const { user, dialog } = await openDialog(fake);
    await user.click(within(dialog).getByRole('button', { name: 'Oui, retirer' }));
    await advance();
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect((within(dialog).getAllByRole('button') as HTMLButtonElement[]).map((b) => b.disabled)).toEqual([false, false]);
    expect(screen.getByRole('alert').textContent).toBe('Trousseau verrouillé');
  });

  it('"Supprimer" works during a sign-in', async () => {
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]).hold('loginMicrosoft').answer('removeAccount', [alex]);
    const { user } = await renderAccounts(fake);
    await user.click(addButton());
    await user.click(within(card('steve')).getByRole('button', { name: 'Supprimer' }));
    await user.click(screen.getByRole('button', { name: 'Oui, retirer' }));
    await advance();
    expect(fake.callsOf('removeAccount')).toEqual([['steve']]);
    expect(addButton().disabled).toBe(true);
  });

  it.each([
    ['"Non, garder"', 'keep'],
    ['Escape', 'escape'],
    ['a backdrop press', 'backdrop'],
  ])('%s closes it and focus returns to "Supprimer"', async (_name, how) => {
    const fake = installFakeLauncher().answer('listAccounts', [alex, steve]);
    const { user, opener, dialog } = await openDialog(fake);
    if (how === 'keep') await user.click(within(dialog).getByRole('button', { name: 'Non, garder' }));
    else if (how === 'escape') await user.keyboard('{Escape}');
    else {
      fireEvent.pointerDown(dialog);
      fireEvent.click(dialog);
      expect(screen.getByRole('dialog')).toBe(dialog);
      fireEvent.pointerDown(dialog.parentElement!);
      fireEvent.click(dialog.parentElement!);
    }
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(fake.callsOf('removeAccount')).toEqual([]);
  });
});
