import { screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ModsCard } from '../src/components/content/ModsCard';
import { OptionsTransferCard } from '../src/components/content/OptionsTransferCard';
import { ResourcePacksCard } from '../src/components/content/ResourcePacksCard';
import { ScreenshotsCard } from '../src/components/content/ScreenshotsCard';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, pressTwiceAtOnce, renderSettled } from './kit/render';
import { instance } from './kit/records';

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const dialog = () => screen.queryByRole('dialog');

describe('options transfer card', () => {
  const ME = instance('me', { name: 'Moi' });
  const ALPHA = instance('alpha', { name: 'Alpha', minecraftVersion: '1.20.1' });
  const BETA = instance('beta', { name: 'Beta', sourceProfileId: 'survie' });

  it.each([
    [1, '1 réglage compatible copié depuis Alpha.'],
    [2, '2 réglages compatibles copiés depuis Alpha.'],
  ])('a copy of %i opens the success dialog, which Escape closes back to the button', async (count, start) => {
    const fake = installFakeLauncher().answer('listInstances', [ME, ALPHA, BETA]).hold('copyInstanceOptions');
    const { user } = await renderSettled(<OptionsTransferCard instance={ME} onError={vi.fn()} />);
    const select = screen.getByRole('combobox', { name: 'COPIER DEPUIS UNE INSTANCE' }) as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Alpha — Minecraft 1.20.1', 'Beta — Minecraft 1.21.1']);
    expect(select.value).toBe('alpha');

    await user.click(button('Copier les options'));
    expect(fake.callsOf('copyInstanceOptions')).toEqual([['alpha', 'me']]);
    const copy = document.querySelector('.options-instance-copy button') as HTMLButtonElement;
    expect([copy.disabled, copy.querySelector('.stable-label-text')?.textContent, select.disabled]).toEqual([true, 'Transfert…', true]);

    fake.deferredCalls('copyInstanceOptions')[0].resolve(count);
    await advance();
    const shown = dialog() as HTMLElement;
    expect(within(shown).getByRole('heading', { name: 'Contrôles transférés' })).toBeTruthy();
    expect(within(shown).getByText('TRANSFERT TERMINÉ')).toBeTruthy();
    expect(shown.querySelector('.modal-text')?.textContent?.startsWith(start)).toBe(true);
    expect(document.activeElement?.textContent).toBe('Parfait');

    await user.keyboard('{Escape}');
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(copy);
  });

  it('with no other instance only "Aucune autre instance" is offered and the copy is disabled', async () => {
    installFakeLauncher().answer('listInstances', [ME]);
    await renderSettled(<OptionsTransferCard instance={ME} onError={vi.fn()} />);
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([['', 'Aucune autre instance']]);
    expect(select.disabled).toBe(true);
    expect(button('Copier les options').disabled).toBe(true);
  });

  it('an import answering null shows nothing; a path shows "Contrôles importés", closed by "Parfait"', async () => {
    const fake = installFakeLauncher().answer('listInstances', [ME]).answer('importInstanceOptions', null);
    const { user } = await renderSettled(<OptionsTransferCard instance={ME} onError={vi.fn()} />);
    await user.click(button('Importer des contrôles'));
    await advance();
    expect(dialog()).toBeNull();

    fake.answer('importInstanceOptions', '/home/joueur/options.txt');
    await user.click(button('Importer des contrôles'));
    await advance();
    expect(within(dialog() as HTMLElement).getByText('Ton fichier options.txt a bien été importé dans ce profil.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Contrôles importés' })).toBeTruthy();
    await user.keyboard('{Enter}');
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(button('Importer des contrôles'));
  });

  it('two presses of "Copier les options" before the card draws again copy once', async () => {
    const fake = installFakeLauncher().answer('listInstances', [ME, ALPHA]).hold('copyInstanceOptions');
    await renderSettled(<OptionsTransferCard instance={ME} onError={vi.fn()} />);
    await pressTwiceAtOnce(button('Copier les options'));
    expect(fake.callsOf('copyInstanceOptions')).toEqual([['alpha', 'me']]);
  });

  it('a double press on export or import opens one file dialog; the next press after its answer opens another', async () => {
    const fake = installFakeLauncher().answer('listInstances', [ME]).hold('exportInstanceOptions').hold('importInstanceOptions');
    const { user } = await renderSettled(<OptionsTransferCard instance={ME} onError={vi.fn()} />);
    await user.dblClick(button('Exporter les contrôles'));
    await user.dblClick(button('Importer des contrôles'));
    expect([fake.callsOf('exportInstanceOptions'), fake.callsOf('importInstanceOptions')]).toEqual([[['me']], [['me']]]);
    fake.deferredCalls('exportInstanceOptions')[0].resolve(null);
    fake.deferredCalls('importInstanceOptions')[0].resolve(null);
    await advance();
    await user.click(button('Exporter les contrôles'));
    await user.click(button('Importer des contrôles'));
    expect([fake.callsOf('exportInstanceOptions').length, fake.callsOf('importInstanceOptions').length]).toEqual([2, 2]);
  });

  it('failures of copy, export and import go to the error action', async () => {
    installFakeLauncher()
      .answer('listInstances', [ME, ALPHA])
      .reject('copyInstanceOptions', 'options.txt absent')
      .reject('exportInstanceOptions', 'Écriture impossible')
      .reject('importInstanceOptions', 'Lecture impossible');
    const onError = vi.fn();
    const { user } = await renderSettled(<OptionsTransferCard instance={ME} onError={onError} />);
    await user.click(button('Copier les options'));
    await user.click(button('Exporter les contrôles'));
    await user.click(button('Importer des contrôles'));
    await advance();
    expect(onError.mock.calls).toEqual([['options.txt absent'], ['Écriture impossible'], ['Lecture impossible']]);
    expect(dialog()).toBeNull();
  });

  it('while the profile syncs, copy and import are disabled with the reason; export still works', async () => {
    const fake = installFakeLauncher().answer('listInstances', [ME, ALPHA]).answer('exportInstanceOptions', null);
    const { user, rerender } = await renderSettled(<OptionsTransferCard instance={ME} onError={vi.fn()} syncing />);
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    expect([select.disabled, button('Copier les options').disabled, button('Importer des contrôles').disabled]).toEqual([
      true,
      true,
      true,
    ]);
    expect(screen.getByRole('status').textContent).toBe(
      'Synchronisation du profil en cours : disponible une fois qu’elle est terminée.',
    );
    await user.click(button('Exporter les contrôles'));
    expect(fake.callsOf('exportInstanceOptions')).toEqual([['me']]);

    rerender(<OptionsTransferCard instance={ME} onError={vi.fn()} syncing={false} />);
    expect(screen.queryByRole('status')).toBeNull();
    expect([select.disabled, button('Copier les options').disabled, button('Importer des contrôles').disabled]).toEqual([
      false,
      false,
      false,
    ]);
  });

  it('a new instance id reloads the sources; the list of the old id is dropped', async () => {
    const fake = installFakeLauncher().hold('listInstances');
    const { rerender } = await renderSettled(<OptionsTransferCard instance={ME} onError={vi.fn()} />);
    rerender(<OptionsTransferCard instance={ALPHA} onError={vi.fn()} />);
    const [old, current] = fake.deferredCalls('listInstances');
    current.resolve([ME, ALPHA]);
    await advance();
    old.resolve([ME, ALPHA, BETA]);
    await advance();
    expect([...(screen.getByRole('combobox') as HTMLSelectElement).options].map((o) => o.value)).toEqual(['me']);
  });
});

describe('resource packs card', () => {
  const A = { name: 'A', enabled: true, order: 0, iconDataUrl: 'data:image/png;base64,AA==' };
  const B = { name: 'B', enabled: true, order: 1, iconDataUrl: null };
  const C = { name: 'C', enabled: false, order: null, iconDataUrl: null };
  const rows = () =>
    [...document.querySelectorAll('.resourcepack-row')].map((row) => [
      row.querySelector('strong')?.textContent,
      row.querySelector('small')?.textContent,
    ]);

  async function openCard(fake: FakeLauncher) {
    const view = await renderSettled(<ResourcePacksCard instanceId="me" />);
    await view.user.click(button(/Packs de ressources/));
    return { ...view, fake };
  }

  it('counts before opening; the summary is a button with aria-expanded', async () => {
    installFakeLauncher().answer('listInstanceResourcepacks', [A, B, C]);
    const { user } = await renderSettled(<ResourcePacksCard instanceId="me" />);
    const summary = button(/Packs de ressources/);
    expect(summary.textContent).toContain('3 packs · 2 actifs');
    expect(summary.getAttribute('aria-expanded')).toBe('false');
    expect(document.querySelector('.resourcepack-panel')).toBeNull();
    await user.click(summary);
    expect(summary.getAttribute('aria-expanded')).toBe('true');
    expect(document.querySelector('.resourcepack-card')?.className).toBe('card resourcepack-card open');
    expect(rows()).toEqual([
      ['A', 'ACTIF · PRIORITÉ 1'],
      ['B', 'ACTIF · PRIORITÉ 2'],
      ['C', 'DÉSACTIVÉ'],
    ]);
    expect(button('Monter A').disabled).toBe(true);
    expect(button('Descendre B').disabled).toBe(true);
    expect(button('Descendre A').disabled).toBe(false);
    expect(document.querySelector('.resourcepack-row img')?.getAttribute('src')).toBe(A.iconDataUrl);
  });

  it('one pack with none enabled reads "1 pack · 0 actif"; none reads "Aucun pack détecté"', async () => {
    const fake = installFakeLauncher().answer('listInstanceResourcepacks', [C]);
    const { user } = await openCard(fake);
    expect(button(/Packs de ressources/).textContent).toContain('1 pack · 0 actif');
    fake.answer('listInstanceResourcepacks', []);
    await user.click(button('Actualiser'));
    await advance();
    expect(button(/Packs de ressources/).textContent).toContain('Aucun pack détecté');
    expect(screen.getByText('Aucun resource pack dans cette instance.')).toBeTruthy();
  });

  it('"Activer" on C sends A, B, C and shows priority 3 before the reply', async () => {
    const fake = installFakeLauncher().answer('listInstanceResourcepacks', [A, B, C]).hold('setInstanceResourcepacks');
    const { user } = await openCard(fake);
    await user.click(button('Activer C'));
    expect(fake.callsOf('setInstanceResourcepacks')).toEqual([['me', ['A', 'B', 'C']]]);
    expect(rows()[2]).toEqual(['C', 'ACTIF · PRIORITÉ 3']);
    expect(button('Désactiver A').disabled).toBe(true);
    fake.deferredCalls('setInstanceResourcepacks')[0].resolve([A, B, { ...C, enabled: true, order: 2 }]);
    await advance();
    expect(button('Désactiver C').disabled).toBe(false);
    expect(button(/Packs de ressources/).textContent).toContain('3 packs · 3 actifs');
  });

  it('two presses of "Activer C" before the card draws again send one change', async () => {
    const fake = installFakeLauncher().answer('listInstanceResourcepacks', [A, B, C]).hold('setInstanceResourcepacks');
    await openCard(fake);
    await pressTwiceAtOnce(button('Activer C'));
    expect(fake.callsOf('setInstanceResourcepacks')).toEqual([['me', ['A', 'B', 'C']]]);
  });

  it('a refused update restores the rows and shows the core text', async () => {
    const fake = installFakeLauncher()
      .answer('listInstanceResourcepacks', [A, B, C])
      .reject('setInstanceResourcepacks', 'options.txt verrouillé');
    const { user } = await openCard(fake);
    await user.click(button('Descendre A'));
    expect(fake.callsOf('setInstanceResourcepacks')).toEqual([['me', ['B', 'A']]]);
    await advance();
    expect(rows()).toEqual([
      ['A', 'ACTIF · PRIORITÉ 1'],
      ['B', 'ACTIF · PRIORITÉ 2'],
      ['C', 'DÉSACTIVÉ'],
    ]);
    expect(document.querySelector('.resourcepack-error')?.textContent).toBe('options.txt verrouillé');
  });

  it('while the profile syncs, every change is disabled with the reason, and the list is read again once it ends', async () => {
    const fake = installFakeLauncher().answer('listInstanceResourcepacks', [A, B, C]);
    const { user, rerender } = await renderSettled(<ResourcePacksCard instanceId="me" syncing />);
    await user.click(button(/Packs de ressources/));
    const changes = () =>
      [...document.querySelectorAll<HTMLButtonElement>('.resourcepack-row button')].map((b) => [
        b.getAttribute('aria-label'),
        b.disabled,
      ]);
    expect(changes()).toEqual([
      ['Monter A', true],
      ['Descendre A', true],
      ['Désactiver A', true],
      ['Monter B', true],
      ['Descendre B', true],
      ['Désactiver B', true],
      ['Activer C', true],
    ]);
    expect(screen.getByRole('status').textContent).toBe(
      'Synchronisation du profil en cours : disponible une fois qu’elle est terminée.',
    );
    expect(button('Actualiser').disabled).toBe(false);
    expect(fake.callsOf('listInstanceResourcepacks')).toHaveLength(1);

    // The sync put the player's packs back as it found them: the card shows what it left.
    fake.answer('listInstanceResourcepacks', [A, { ...C, enabled: true, order: 1 }]);
    rerender(<ResourcePacksCard instanceId="me" syncing={false} />);
    await advance();
    expect(fake.callsOf('listInstanceResourcepacks')).toHaveLength(2);
    expect(screen.queryByRole('status')).toBeNull();
    expect(rows()).toEqual([
      ['A', 'ACTIF · PRIORITÉ 1'],
      ['C', 'ACTIF · PRIORITÉ 2'],
    ]);
    expect(button('Désactiver C').disabled).toBe(false);
    expect(fake.callsOf('setInstanceResourcepacks')).toEqual([]);
  });

  it('only the latest request counts: two "Actualiser", and a load crossing an update', async () => {
    const fake = installFakeLauncher().answer('listInstanceResourcepacks', [A, B, C]);
    const { user } = await openCard(fake);
    fake.hold('listInstanceResourcepacks');
    await user.click(button('Actualiser'));
    await user.click(button('Actualiser'));
    const [first, second] = fake.deferredCalls('listInstanceResourcepacks');
    second.resolve([C]);
    await advance();
    first.resolve([A, B, C]);
    await advance();
    expect(rows()).toEqual([['C', 'DÉSACTIVÉ']]);

    fake.hold('setInstanceResourcepacks');
    await user.click(button('Actualiser'));
    await user.click(button('Activer C'));
    fake.deferredCalls('listInstanceResourcepacks')[2].resolve([]);
    await advance();
    expect(rows()).toEqual([['C', 'ACTIF · PRIORITÉ 1']]);
    fake.deferredCalls('setInstanceResourcepacks')[0].resolve([{ ...C, enabled: true, order: 0 }]);
    await advance();
    expect(rows()).toEqual([['C', 'ACTIF · PRIORITÉ 1']]);
  });

  // Minecraft writes "vanilla" first: the core's order of the player's packs starts at 1.
  it.each([
    ['one enabled pack', [{ ...A, order: 1 }, C], [['A', 'ACTIF · PRIORITÉ 1']], ['A']],
    ['two enabled packs', [{ ...A, order: 1 }, { ...B, order: 3 }, C], [['A', 'ACTIF · PRIORITÉ 1'], ['B', 'ACTIF · PRIORITÉ 2']], ['A', 'B']],
  ])('%s after the game\'s own entries rank from 1 among themselves', async (_what, list, shown, movable) => {
    const fake = installFakeLauncher().answer('listInstanceResourcepacks', list).hold('setInstanceResourcepacks');
    await openCard(fake);
    expect(rows().filter(([, state]) => state !== 'DÉSACTIVÉ')).toEqual(shown);
    const first = movable[0];
    const last = movable[movable.length - 1];
    expect(button(`Monter ${first}`).disabled).toBe(true);
    expect(button(`Descendre ${last}`).disabled).toBe(true);
    if (movable.length > 1) {
      expect(button(`Descendre ${first}`).disabled).toBe(false);
      expect(button(`Monter ${last}`).disabled).toBe(false);
    }
  });

  it('moving the first of two packs down after "vanilla" sends the swapped names', async () => {
    const fake = installFakeLauncher()
      .answer('listInstanceResourcepacks', [{ ...A, order: 1 }, { ...B, order: 2 }, C])
      .hold('setInstanceResourcepacks');
    const { user } = await openCard(fake);
    await user.click(button('Descendre A'));
    expect(fake.callsOf('setInstanceResourcepacks')).toEqual([['me', ['B', 'A']]]);
    expect(rows().slice(0, 2)).toEqual([
      ['B', 'ACTIF · PRIORITÉ 1'],
      ['A', 'ACTIF · PRIORITÉ 2'],
    ]);
  });

  it('a failed list shows its text and keeps the list', async () => {
    const fake = installFakeLauncher().answer('listInstanceResourcepacks', [A]);
    const { user } = await openCard(fake);
    fake.reject('listInstanceResourcepacks', 'Dossier illisible');
    await user.click(button('Actualiser'));
    await advance();
    expect(document.querySelector('.resourcepack-error')?.textContent).toBe('Dossier illisible');
    expect(rows()).toEqual([['A', 'ACTIF · PRIORITÉ 1']]);
  });
});

describe('mods card', () => {
  it('lists the mods read only, with state and size', async () => {
    installFakeLauncher().answer('listInstanceMods', [
      { name: 'Sodium', fileName: 'sodium-0.6.jar', enabled: true, sizeBytes: 1536 },
      { name: 'Old', fileName: 'old.jar.disabled', enabled: false, sizeBytes: 1_048_576 },
    ]);
    const { user } = await renderSettled(<ModsCard instanceId="me" />);
    const summary = button(/Mods installés/);
    expect(summary.textContent).toContain('2 mods · 1 actif');
    await user.click(summary);
    expect(summary.getAttribute('aria-expanded')).toBe('true');
    const rows = [...document.querySelectorAll('.modlist-row')];
    expect(rows.map((row) => [row.querySelector('strong')?.getAttribute('title'), row.querySelector('small')?.textContent])).toEqual([
      ['sodium-0.6.jar', 'ACTIF · 1.5 Ko'],
      ['old.jar.disabled', 'DÉSACTIVÉ · 1.0 Mo'],
    ]);
    expect(document.querySelectorAll('.modlist-row button')).toHaveLength(0);
    expect(document.querySelector('.mod-pellux-outline') && document.querySelector('.mod-pellux-detail')).toBeTruthy();
  });

  it('a failed list shows its text in the panel', async () => {
    installFakeLauncher().reject('listInstanceMods', 'Dossier mods illisible');
    const { user } = await renderSettled(<ModsCard instanceId="me" />);
    expect(button(/Mods installés/).textContent).toContain('Aucun mod détecté');
    await user.click(button(/Mods installés/));
    expect(document.querySelector('.resourcepack-error')?.textContent).toBe('Dossier mods illisible');
  });
});

describe('screenshots card', () => {
  const SHOT = { name: 'shot.png', dataUrl: 'data:image/png;base64,AA==' };
  const OTHER = { name: 'other.png', dataUrl: 'data:image/png;base64,BB==' };
  const tiles = () => [...document.querySelectorAll('.screenshot-tile span')].map((t) => t.textContent);

  it('confirming "Supprimer shot.png ?" deletes, closes the view and drops the tile after the reload', async () => {
    const fake = installFakeLauncher().answer('listInstanceScreenshots', [SHOT, OTHER]).answer('deleteInstanceScreenshot', null);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { user } = await renderSettled(<ScreenshotsCard instanceId="me" />);
    await user.click(screen.getByRole('button', { name: /shot\.png/ }));
    expect(screen.getByRole('dialog').closest('.screenshot-lightbox')).not.toBeNull();
    fake.answer('listInstanceScreenshots', [OTHER]);
    await user.click(button('Supprimer'));
    await advance();
    expect(confirm).toHaveBeenCalledWith('Supprimer shot.png ?');
    expect(fake.callsOf('deleteInstanceScreenshot')).toEqual([['me', 'shot.png']]);
    expect(dialog()).toBeNull();
    expect(tiles()).toEqual(['other.png']);
  });

  it('declining sends nothing and keeps the view; a failed deletion alerts and keeps it too', async () => {
    const fake = installFakeLauncher().answer('listInstanceScreenshots', [SHOT]).reject('deleteInstanceScreenshot', 'Fichier verrouillé');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { user } = await renderSettled(<ScreenshotsCard instanceId="me" />);
    await user.click(screen.getByRole('button', { name: /shot\.png/ }));
    await user.click(button('Supprimer'));
    expect(fake.callsOf('deleteInstanceScreenshot')).toEqual([]);
    expect(dialog()).not.toBeNull();
    confirm.mockReturnValue(true);
    await user.click(button('Supprimer'));
    await advance();
    expect(alert).toHaveBeenCalledWith('Fichier verrouillé');
    expect(dialog()).not.toBeNull();
    expect(fake.callsOf('listInstanceScreenshots')).toHaveLength(1);
  });

  it('the enlarged view works from the keyboard: Enter opens it, focus moves in, Escape returns to the tile', async () => {
    installFakeLauncher().answer('listInstanceScreenshots', [SHOT]);
    const { user } = await renderSettled(<ScreenshotsCard instanceId="me" />);
    await user.tab();
    await user.tab();
    const tile = screen.getByRole('button', { name: /shot\.png/ });
    expect(document.activeElement).toBe(tile);
    await user.keyboard('{Enter}');
    const view = screen.getByRole('dialog');
    expect(within(view).getByRole('img', { name: 'shot.png' })).toBeTruthy();
    expect(document.activeElement).toBe(within(view).getByRole('button', { name: 'Fermer' }));
    await user.tab();
    expect(view.contains(document.activeElement)).toBe(true);
    await user.keyboard('{Escape}');
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(tile);
  });

  it('a failed list shows the empty text; "Fermer" closes the view', async () => {
    const fake = installFakeLauncher().reject('listInstanceScreenshots', 'illisible');
    const { user } = await renderSettled(<ScreenshotsCard instanceId="me" />);
    expect(screen.getByText('Aucun screenshot dans cette instance.')).toBeTruthy();
    fake.answer('listInstanceScreenshots', [SHOT]);
    await user.click(button('Actualiser'));
    await advance();
    await user.click(screen.getByRole('button', { name: /shot\.png/ }));
    await user.click(button('Fermer'));
    expect(dialog()).toBeNull();
  });
});
