import { screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { STORAGE_KEYS } from '../src/storage';
import { advance, pressTwiceAtOnce, renderShell, shellFake } from './kit/render';
import { profile } from './kit/records';

const ADD = "Ajouter un serveur avec une clé d'accès";

async function openDialog(fake = shellFake()) {
  const view = await renderShell(fake);
  const plus = screen.getByRole('button', { name: ADD });
  await view.user.click(plus);
  const dialog = screen.getByRole('dialog', { name: 'Ajouter un serveur' });
  const field = within(dialog).getByLabelText("Clé d'accès") as HTMLInputElement;
  const submit = () => within(dialog).getByRole('button', { name: /Ajouter le profil|Vérification…/ }) as HTMLButtonElement;
  return { ...view, plus, dialog, field, submit };
}

describe('access-key dialog', () => {
  it('opens with the masked key field focused, and submits nothing for a blank key', async () => {
    const { field, submit, user, fake } = await openDialog();
    expect(document.activeElement).toBe(field);
    expect(field.type).toBe('password');
    expect(field.getAttribute('autocomplete')).toBe('off');
    expect(field.placeholder).toBe('Ex. PELLUX-XXXX-XXXX');
    expect(submit().disabled).toBe(true);
    await user.type(field, '   {Enter}');
    expect(submit().disabled).toBe(true);
    expect(fake.callsOf('addServerAccessKey')).toEqual([]);
  });

  it('two presses of "Ajouter le profil" before the page draws again send the key once', async () => {
    const fake = shellFake().hold('addServerAccessKey');
    const { field, submit, user } = await openDialog(fake);
    await user.type(field, 'PELLUX-1234');
    await pressTwiceAtOnce(submit().closest('form') as HTMLFormElement);
    expect(fake.callsOf('addServerAccessKey')).toEqual([['PELLUX-1234']]);
  });

  it('reads "Vérification…" while busy; a refusal shows its text and keeps the dialog with the key', async () => {
    const fake = shellFake().hold('addServerAccessKey');
    const { field, submit, user, dialog } = await openDialog(fake);
    await user.type(field, '  PELLUX-1234  ');
    await user.click(submit());
    expect(fake.callsOf('addServerAccessKey')).toEqual([['PELLUX-1234']]);
    expect(submit().textContent).toContain('Vérification…');
    expect(within(submit()).queryByText('Ajouter le profil', { selector: '.stable-label-text' })).toBeNull();
    expect(submit().disabled).toBe(true);
    expect(field.disabled).toBe(true);

    // Busy: neither Escape nor the backdrop closes it.
    await user.keyboard('{Escape}');
    await user.click(document.querySelector('.modal-backdrop')!);
    expect(screen.getByRole('dialog')).toBe(dialog);

    fake.deferredCalls('addServerAccessKey')[0].reject('Clé invalide ou aucun nouveau profil associé à cette clé.');
    await advance();
    expect(within(dialog).getByRole('alert').textContent).toBe('Clé invalide ou aucun nouveau profil associé à cette clé.');
    expect(field.value).toBe('  PELLUX-1234  ');
    expect(field.disabled).toBe(false);
    expect(document.activeElement).toBe(field);
    expect(submit().textContent).toContain('Ajouter le profil');
  });

  it('a success applies the unlocked catalog, asks its live status and closes', async () => {
    const unlocked = [profile('survie'), profile('secret')];
    const fake = shellFake().answer('addServerAccessKey', { version: 2, servers: unlocked });
    const { field, submit, user, plus } = await openDialog(fake);
    const statusCalls = fake.callsOf('getServerLiveStatus').length;
    await user.type(field, 'k1');
    await user.click(submit());
    await advance();

    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(plus);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.lastGoodCatalog)!)).toEqual(unlocked);
    expect(fake.callsOf('getServerLiveStatus').slice(statusCalls).flat()).toEqual(expect.arrayContaining(['survie', 'secret']));
    expect(within(screen.getByRole('navigation', { name: 'Navigation' })).getByRole('button', { name: /Serveur secret/ })).toBeTruthy();
  });

  it('Escape closes it and focus returns to "+"; reopening starts with an empty key', async () => {
    const { field, user, plus } = await openDialog();
    await user.type(field, 'abc');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(plus);
    await user.click(plus);
    expect((screen.getByLabelText("Clé d'accès") as HTMLInputElement).value).toBe('');
  });

  it('keeps Tab inside the dialog', async () => {
    const { user, dialog } = await openDialog();
    for (let i = 0; i < 4; i += 1) {
      await user.tab();
      expect(dialog.contains(document.activeElement)).toBe(true);
    }
  });
});
