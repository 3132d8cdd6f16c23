import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { WINDOW_EVENTS } from '../src/bridge/windowEvents';
import { ModpacksPage, resultCountText, type ModrinthHit } from '../src/pages/ModpacksPage';
import { installFakeLauncher, type FakeLauncher } from './kit/fakeLauncher';
import { advance, setupUser, useFakeTimers } from './kit/render';
import { instance } from './kit/records';

function hit(id: string, fields: Partial<ModrinthHit> = {}): ModrinthHit {
  return {
    projectId: id,
    slug: null,
    projectType: 'modpack',
    title: `Projet ${id}`,
    description: 'Une description',
    author: 'auteur',
    categories: [],
    versions: ['1.20.1', '1.21.1'],
    downloads: 1234,
    follows: 2500000,
    iconUrl: null,
    dateModified: '2026-01-01T00:00:00Z',
    latestVersion: 'v1',
    ...fields,
  };
}

const reply = (hits: ModrinthHit[], totalHits = hits.length, offset = 0) => ({ hits, totalHits, offset, limit: 24 });

/** Opens the explorer; the first search is answered after the 220 ms wait. */
async function openExplorer(_fake: FakeLauncher) {
  useFakeTimers();
  const user = setupUser();
  const view = render(<ModpacksPage />);
  await user.click(screen.getByRole('button', { name: /Modrinth/ }));
  await advance(220);
  return { ...view, user };
}

const searches = (fake: FakeLauncher) => fake.callsOf('searchModrinth').map(([input]) => input);
const blank = (text: string | null | undefined) => (text ?? '').replace(/\s/g, ' ');
const count = () => blank(document.querySelector('.modrinth-count')!.textContent);
const card = (title: string) => screen.getByText(title, { selector: 'h3 *, h3' }).closest('.modrinth-card') as HTMLElement;
const actionButtons = () => [...document.querySelectorAll<HTMLButtonElement>('.modrinth-open')];

describe('Modrinth landing view', () => {
  it('offers Modrinth as a source', () => {
    installFakeLauncher();
    render(<ModpacksPage />);
    expect(screen.getByRole('heading', { level: 1, name: 'Modpacks' })).toBeTruthy();
    expect(screen.getByText('CONTENU MINECRAFT')).toBeTruthy();
    const source = screen.getByRole('button', { name: /Modrinth/ });
    expect(source.className).toBe('market-source modrinth-source');
    expect(within(source).getByRole('img', { name: 'Modrinth' }).getAttribute('src')).toBe('/modrinth-logo.png');
    expect(source.textContent).toContain('Mods, modpacks, resource packs et shaders.');
  });
});

describe('Modrinth search', () => {
  it('opening searches modpacks by relevance once, 220 ms later, with no optional key', async () => {
    const fake = installFakeLauncher().answer('searchModrinth', reply([]));
    useFakeTimers();
    const user = setupUser();
    render(<ModpacksPage />);
    await user.click(screen.getByRole('button', { name: /Modrinth/ }));
    await advance(219);
    expect(searches(fake)).toEqual([]);
    await advance(1);
    expect(searches(fake)).toEqual([{ projectType: 'modpack', sort: 'relevance', offset: 0, limit: 24 }]);
    expect(screen.getByText('Aucun résultat avec ces filtres.')).toBeTruthy();
  });

  it('three sort changes within 220 ms give one search; typing waits for submit', async () => {
    const fake = installFakeLauncher().answer('searchModrinth', reply([]));
    const { user } = await openExplorer(fake);
    const sort = screen.getByLabelText('Trier par');
    fireEvent.change(sort, { target: { value: 'downloads' } });
    await advance(100);
    fireEvent.change(sort, { target: { value: 'updated' } });
    await advance(100);
    fireEvent.change(sort, { target: { value: 'follows' } });
    await advance(219);
    expect(searches(fake)).toHaveLength(1);
    await advance(1);
    expect(searches(fake)).toHaveLength(2);
    expect(searches(fake)[1]).toMatchObject({ sort: 'follows' });

    const query = screen.getByPlaceholderText('Rechercher dans modpacks…');
    await user.type(query, '  create  ');
    await advance(1000);
    expect(searches(fake)).toHaveLength(2);
    await user.type(query, '{Enter}');
    expect(searches(fake)[2]).toEqual({ query: 'create', projectType: 'modpack', sort: 'follows', offset: 0, limit: 24 });
  });

  it('shader clears the loader and disables it; modpack keeps it and sends it', async () => {
    const fake = installFakeLauncher().answer('searchModrinth', reply([]));
    const { user } = await openExplorer(fake);
    await user.click(screen.getByRole('button', { name: /Mods$/ }));
    await user.selectOptions(screen.getByLabelText('Loader'), 'fabric');
    await user.type(screen.getByPlaceholderText('Ex. 1.21.1'), ' 1.21.1 ');
    await advance(220);
    expect(searches(fake).at(-1)).toEqual({
      projectType: 'mod',
      minecraftVersion: '1.21.1',
      loader: 'fabric',
      sort: 'relevance',
      offset: 0,
      limit: 24,
    });
    await user.click(screen.getByRole('button', { name: /^Modpacks$/ }));
    await advance(220);
    expect(searches(fake).at(-1)).toMatchObject({ projectType: 'modpack', loader: 'fabric' });
    await user.click(screen.getByRole('button', { name: /Shaders/ }));
    await advance(220);
    expect(searches(fake).at(-1)).not.toHaveProperty('loader');
    const loader = screen.getByLabelText('Loader') as HTMLSelectElement;
    expect([loader.value, loader.disabled]).toEqual(['', true]);
    expect([...loader.options].map((o) => o.textContent)).toEqual(['Tous', 'Fabric', 'Forge', 'Neoforge', 'Quilt']);
    expect(screen.getByPlaceholderText('Rechercher dans shaders…')).toBeTruthy();
  });

  it.each([
    [0, '0 résultat'],
    [1, '1 résultat'],
    [1500, '1,5 k résultats'],
  ])('a total of %s reads "%s"', (total, text) => {
    expect(blank(resultCountText(total))).toBe(text);
  });

  it('shows cards: compact counts, latest four versions, the initial without icon', async () => {
    const fake = installFakeLauncher().answer(
      'searchModrinth',
      reply([hit('a', { title: 'alpha', versions: ['1.19', '1.20', '1.20.1', '1.21', '1.21.1'] })], 1500),
    );
    await openExplorer(fake);
    expect(count()).toBe('1,5 k résultats');
    const a = card('alpha');
    expect([...a.querySelectorAll('.modrinth-versions .tag')].map((t) => t.textContent)).toEqual([
      '1.21.1',
      '1.21',
      '1.20.1',
      '1.20',
    ]);
    expect(a.querySelector('.modrinth-card-icon')!.textContent).toBe('a');
    expect(blank(a.querySelector('.modrinth-meta')!.textContent)).toBe('par auteur↓ 1,2 k♡ 2,5 M');
    expect(a.querySelector('.modrinth-type-tag')!.textContent).toBe('modpack');
  });

  it.each([
    [24, null],
    [25, 'Page 1 / 2'],
  ])('a total of %s shows paging %s', async (total, text) => {
    const fake = installFakeLauncher().answer('searchModrinth', reply([hit('a')], total));
    await openExplorer(fake);
    const paging = document.querySelector('.modrinth-pagination');
    expect(paging?.querySelector('span')?.textContent ?? null).toBe(text);
  });

  it('paging asks the next offset and shows the reply\'s own offset; the last page disables "Suivant →"', async () => {
    const fake = installFakeLauncher().answer('searchModrinth', reply([hit('a')], 50));
    const { user } = await openExplorer(fake);
    expect((screen.getByRole('button', { name: '← Précédent' }) as HTMLButtonElement).disabled).toBe(true);
    fake.answer('searchModrinth', reply([hit('b')], 50, 48));
    await user.click(screen.getByRole('button', { name: 'Suivant →' }));
    await advance();
    expect(searches(fake).at(-1)).toMatchObject({ offset: 24 });
    expect(document.querySelector('.modrinth-pagination span')!.textContent).toBe('Page 3 / 3');
    expect((screen.getByRole('button', { name: 'Suivant →' }) as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByRole('button', { name: '← Précédent' }));
    expect(searches(fake).at(-1)).toMatchObject({ offset: 24 });
  });

  it('a failure shows its text and empties the results; an older answer after a newer one is ignored', async () => {
    const fake = installFakeLauncher().answer('searchModrinth', reply([hit('a', { title: 'Ancien' })], 1));
    const { user } = await openExplorer(fake);
    fake.hold('searchModrinth');
    fireEvent.change(screen.getByLabelText('Trier par'), { target: { value: 'downloads' } });
    await advance(220);
    expect(count()).toBe('Chargement…');
    expect(document.querySelector('.modrinth-grid')!.className).toBe('modrinth-grid loading');
    expect(card('Ancien')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Rechercher' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Trier par'), { target: { value: 'newest' } });
    await advance(220);
    const [older, newer] = fake.deferredCalls('searchModrinth');
    newer.resolve(reply([hit('n', { title: 'Nouveau' })], 1));
    await advance();
    older.resolve(reply([hit('o', { title: 'Vieux' })], 1));
    await advance();
    expect(card('Nouveau')).toBeTruthy();
    expect(screen.queryByText('Vieux')).toBeNull();

    fake.reject('searchModrinth', 'Modrinth injoignable');
    await user.click(screen.getByRole('button', { name: 'Rechercher' }));
    await advance();
    expect(screen.getByRole('alert').textContent).toBe('Modrinth injoignable');
    expect(screen.getByRole('alert').className).toBe('modrinth-error');
    expect(document.querySelectorAll('.modrinth-card')).toHaveLength(0);
    expect(count()).toBe('0 résultat');
  });

  it('back to the landing view and in again keeps the filters and searches again', async () => {
    const fake = installFakeLauncher().answer('searchModrinth', reply([]));
    const { user } = await openExplorer(fake);
    fireEvent.change(screen.getByLabelText('Trier par'), { target: { value: 'newest' } });
    await advance(220);
    await user.click(screen.getByRole('button', { name: '← Modpacks' }));
    await user.click(screen.getByRole('button', { name: /Modrinth/ }));
    await advance(220);
    expect(searches(fake)).toHaveLength(3);
    expect(searches(fake)[2]).toMatchObject({ sort: 'newest', offset: 0 });
  });
});

describe('Modrinth installs', () => {
  it('a modpack install marks only its card, disables every action, then reports and raises the change', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('a', { title: 'Pack A' }), hit('b', { title: 'Pack B' }), hit('m', { projectType: 'mod', title: 'Mod M' })]))
      .hold('installModrinthModpack');
    const { user } = await openExplorer(fake);
    await user.click(within(card('Pack A')).getByRole('button', { name: 'INSTALLER' }));
    expect(fake.callsOf('installModrinthModpack')).toEqual([['a', null, null]]);
    expect(screen.getByRole('status').textContent).toBe('Préparation de Pack A…');
    expect(actionButtons().map((b) => [b.querySelector('.stable-label-text')?.textContent ?? b.textContent, b.disabled])).toEqual([
      ['Installation…', true],
      ['INSTALLER', true],
      ['AJOUTER À…', true],
    ]);
    const changed = vi.fn();
    window.addEventListener(WINDOW_EVENTS.instancesChanged, changed);
    fake.deferredCalls('installModrinthModpack')[0].resolve({ instanceName: 'X', filesInstalled: 12 });
    await advance();
    window.removeEventListener(WINDOW_EVENTS.instancesChanged, changed);
    expect(screen.getByRole('status').textContent).toBe('X installé — 12 fichiers installés.');
    expect(changed).toHaveBeenCalledTimes(1);
    expect(actionButtons().every((b) => !b.disabled)).toBe(true);
  });

  it('sends the explorer\'s version and loader as preferences; a failure clears the status', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('a', { title: 'Pack A' })]))
      .reject('installModrinthModpack', 'Aucune version compatible');
    const { user } = await openExplorer(fake);
    await user.type(screen.getByPlaceholderText('Ex. 1.21.1'), '1.20.1');
    await user.selectOptions(screen.getByLabelText('Loader'), 'forge');
    await advance(220);
    await user.click(within(card('Pack A')).getByRole('button', { name: 'INSTALLER' }));
    await advance();
    expect(fake.callsOf('installModrinthModpack')).toEqual([['a', '1.20.1', 'forge']]);
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('Aucune version compatible');
  });

  it('adding content: the chooser lists every instance, a failure keeps it open, a success closes it', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('m', { projectType: 'mod', title: 'Sodium' })]))
      .answer('listInstances', [
        instance('i1', { name: 'Inst.', loader: 'fabric', loaderVersion: '0.16.5' }),
        instance('i2', { name: 'Serveur', sourceProfileId: 'hub', customIcon: 'data:image/png;base64,AA' }),
      ])
      .reject('installModrinthContent', 'Aucune version pour fabric');
    const failed: string[] = [];
    const onFailed = (event: Event) => failed.push(String((event as CustomEvent).detail));
    window.addEventListener(WINDOW_EVENTS.modrinthFailed, onFailed);
    onTestFinished(() => window.removeEventListener(WINDOW_EVENTS.modrinthFailed, onFailed));
    const { user } = await openExplorer(fake);
    const opener = within(card('Sodium')).getByRole('button', { name: 'AJOUTER À…' });
    await user.click(opener);
    await advance();
    const dialog = screen.getByRole('dialog');
    expect(dialog.className).toContain('modrinth-instance-modal');
    expect(dialog.parentElement!.className).toContain('modrinth-instance-backdrop');
    expect(within(dialog).getByRole('heading', { name: 'Ajouter Sodium' })).toBeTruthy();
    expect(within(dialog).getByText(/prendra automatiquement/).textContent).toBe(
      "Choisis l'instance. Pellux Launcher prendra automatiquement une version compatible avec son Minecraft et son loader.",
    );
    const options = within(dialog).getAllByRole('button', { name: /Ajouter →/ });
    expect(options.map((o) => o.textContent)).toEqual([
      'IInst.Minecraft 1.21.1 · fabric 0.16.5Ajouter →',
      'ServeurMinecraft 1.21.1 · vanillaAjouter →',
    ]);

    await user.click(options[0]);
    await advance();
    expect(fake.callsOf('installModrinthContent')).toEqual([['m', 'mod', 'i1']]);
    // Shown inside the open chooser as well as on the explorer's line under its backdrop.
    expect(within(dialog).getByRole('alert').textContent).toBe('Aucune version pour fabric');
    expect(document.querySelector('.modrinth-error')?.textContent).toBe('Aucune version pour fabric');
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect(failed).toEqual(['Aucune version pour fabric']);

    fake.answer('installModrinthContent', { filename: 'mod.jar' });
    await user.click(options[0]);
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('mod.jar ajouté à Inst..');
    expect(document.activeElement).toBe(opener);
  });

  it('an addition still waiting keeps every action disabled after the page was left, calls its flyout back, and ends with its answer', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('m', { projectType: 'mod', title: 'Sodium' }), hit('a', { title: 'Pack A' })]))
      .answer('listInstances', [instance('i1', { name: 'Inst.' }), instance('i2', { name: 'Autre' })])
      .hold('installModrinthContent');
    const running = vi.fn();
    window.addEventListener(WINDOW_EVENTS.modrinthRunning, running);
    onTestFinished(() => window.removeEventListener(WINDOW_EVENTS.modrinthRunning, running));
    const { user, unmount } = await openExplorer(fake);
    await user.click(within(card('Sodium')).getByRole('button', { name: 'AJOUTER À…' }));
    await advance();
    await user.click(within(screen.getByRole('dialog')).getAllByRole('button', { name: /Ajouter →/ })[0]);
    await user.keyboard('{Escape}');
    expect(running).not.toHaveBeenCalled();

    // Paused in the flyout, the command does not answer: the player goes elsewhere and comes back.
    unmount();
    render(<ModpacksPage />);
    await user.click(screen.getByRole('button', { name: /Modrinth/ }));
    await advance(220);
    expect(actionButtons().map((b) => b.disabled)).toEqual([true, true]);
    expect(running).toHaveBeenCalledTimes(1);
    expect(fake.callsOf('installModrinthContent')).toEqual([['m', 'mod', 'i1']]);

    fake.deferredCalls('installModrinthContent')[0].reject('Téléchargement annulé');
    await advance();
    expect(actionButtons().map((b) => b.disabled)).toEqual([false, false]);
  });

  it.each([
    { kind: 'an addition', title: 'Sodium', line: 'Ajout de Sodium à Inst. en cours : les autres installations attendent sa fin.' },
    { kind: 'a modpack install', title: 'Pack A', line: 'Installation de Pack A en cours : les autres installations attendent sa fin.' },
  ])('$kind that holds the explorer is named on a line with its stop, which reads "Arrêt…" until the answer', async ({ title, line }) => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('m', { projectType: 'mod', title: 'Sodium' }), hit('a', { title: 'Pack A' })]))
      .answer('listInstances', [instance('i1', { name: 'Inst.' })])
      .answer('cancelModrinthDownload', true)
      .hold('installModrinthContent')
      .hold('installModrinthModpack');
    const { user } = await openExplorer(fake);
    expect(document.querySelector('.modrinth-running')).toBeNull();
    if (title === 'Sodium') {
      await user.click(within(card('Sodium')).getByRole('button', { name: 'AJOUTER À…' }));
      await advance();
      await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: /Ajouter →/ }));
      // Its choices are disabled too, under a backdrop that covers the explorer's line: it says why.
      const chooser = screen.getByRole('dialog');
      expect(within(chooser).getByText(line)).toBeTruthy();
      expect(within(chooser).getByRole('button', { name: /Ajouter →/ })).toHaveProperty('disabled', true);
      // The chooser and the flyout closed: the line still says what keeps the cards disabled.
      await user.keyboard('{Escape}');
    } else {
      await user.click(within(card('Pack A')).getByRole('button', { name: 'INSTALLER' }));
    }
    const running = document.querySelector<HTMLElement>('.modrinth-running')!;
    expect(running.querySelector('.modrinth-running-text')!.textContent).toBe(line);
    expect(actionButtons().map((b) => b.disabled)).toEqual([true, true]);

    await user.click(within(running).getByRole('button', { name: '■ Stop' }));
    await advance();
    expect(fake.callsOf('cancelModrinthDownload')).toEqual([[]]);
    const stopping = within(running).getByRole('button', { name: 'Arrêt…' });
    expect((stopping as HTMLButtonElement).disabled).toBe(true);
    expect(actionButtons().map((b) => b.disabled)).toEqual([true, true]);

    const method = title === 'Sodium' ? 'installModrinthContent' : 'installModrinthModpack';
    fake.deferredCalls(method)[0].reject('Téléchargement annulé');
    await advance();
    expect(document.querySelector('.modrinth-running')).toBeNull();
    expect(actionButtons().map((b) => b.disabled)).toEqual([false, false]);
  });

  it('a refused stop leaves the line as it was', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('a', { title: 'Pack A' })]))
      .reject('cancelModrinthDownload', 'Aucun téléchargement Modrinth en cours')
      .hold('installModrinthModpack');
    const { user } = await openExplorer(fake);
    await user.click(within(card('Pack A')).getByRole('button', { name: 'INSTALLER' }));
    const running = document.querySelector<HTMLElement>('.modrinth-running')!;
    await user.click(within(running).getByRole('button', { name: '■ Stop' }));
    await advance();
    expect(within(running).getByRole('button', { name: '■ Stop' })).toBeTruthy();
    fake.deferredCalls('installModrinthModpack')[0].resolve({ instanceName: 'X', filesInstalled: 1 });
    await advance();
    expect(document.querySelector('.modrinth-running')).toBeNull();
  });

  it('closed while its addition runs, the chooser gives focus to the search field, not to the disabled card', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('m', { projectType: 'mod', title: 'Sodium' })]))
      .answer('listInstances', [instance('i1', { name: 'Inst.' })])
      .hold('installModrinthContent');
    const { user } = await openExplorer(fake);
    await user.click(within(card('Sodium')).getByRole('button', { name: 'AJOUTER À…' }));
    await advance();
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: /Ajouter →/ }));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Recherche' }));
    fake.deferredCalls('installModrinthContent')[0].resolve({ filename: 'sodium.jar' });
    await advance();
  });

  it('the chooser closes from the keyboard and its close button; an empty list says so', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('r', { projectType: 'resourcepack', title: 'Faithful' })]))
      .answer('listInstances', []);
    const { user } = await openExplorer(fake);
    const opener = within(card('Faithful')).getByRole('button', { name: 'AJOUTER À…' });
    await user.click(opener);
    await advance();
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Aucune instance disponible.')).toBeTruthy();
    expect(within(dialog).getByText(/prendra automatiquement/).textContent).toMatch(/son Minecraft\.$/);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    await user.keyboard('{Enter}');
    await advance();
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a failed instance list opens nothing and shows its text', async () => {
    const fake = installFakeLauncher()
      .answer('searchModrinth', reply([hit('r', { projectType: 'shader', title: 'BSL' })]))
      .reject('listInstances', 'Dossier des instances illisible');
    const { user } = await openExplorer(fake);
    await user.click(within(card('BSL')).getByRole('button', { name: 'AJOUTER À…' }));
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('Dossier des instances illisible');
  });
});
