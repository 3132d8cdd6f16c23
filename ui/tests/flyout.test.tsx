import { act, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { raiseWindowEvent, WINDOW_EVENTS } from '../src/bridge/windowEvents';
import { modrinthRun, stopModrinthRun } from '../src/modrinthRun';
import type { ProgressPayload } from '../src/records';
import { advance, renderShell, shellFake } from './kit/render';

function progress(fake: ReturnType<typeof shellFake>, payload: Partial<ProgressPayload>) {
  act(() => fake.emit('onModrinthProgress', payload as ProgressPayload));
}

const flyout = () => screen.getByRole('complementary', { name: /Modrinth|Installation terminée/ });
const barWidth = () => flyout().querySelector<HTMLElement>('[role="progressbar"] > div')!.style.width;

describe('download flyout', () => {
  it('stays hidden until a payload comes', async () => {
    await renderShell();
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
  });

  it.each([
    { payload: { stage: 'files', current: 0, total: 0, message: '' }, width: '12%', foot: 'Installation en cours…' },
    { payload: { stage: 'files', current: 1, total: 1000, message: 'a.jar' }, width: '4%', foot: '1/1000 fichiers' },
    { payload: { stage: 'files', current: 3, total: 10, message: 'b.jar' }, width: '30%', foot: '3/10 fichiers' },
  ])('$payload.current of $payload.total: bar $width, foot "$foot"', async ({ payload, width, foot }) => {
    const { fake } = await renderShell();
    progress(fake, payload);
    expect(barWidth()).toBe(width);
    expect(within(flyout()).getByText(foot)).toBeTruthy();
    expect(within(flyout()).getByText('Téléchargement Modrinth')).toBeTruthy();
    expect(within(flyout()).getByText(payload.message || 'Téléchargement Modrinth…')).toBeTruthy();
  });

  it('stage "minecraft" reads "Préparation de l’instance" under the title', async () => {
    const { fake } = await renderShell();
    progress(fake, { stage: 'minecraft', current: 1, total: 3, message: 'Bibliothèques' });
    expect(within(flyout()).getByText('Préparation de l’instance')).toBeTruthy();
  });

  it('"done" shows the end without bar or buttons and tells the views the instances changed', async () => {
    const { fake } = await renderShell();
    const changed = vi.fn();
    window.addEventListener(WINDOW_EVENTS.instancesChanged, changed);
    const listed = fake.callsOf('listInstances').length;
    progress(fake, { stage: 'done', current: 10, total: 10, message: 'Modpack installé' });
    await advance();
    window.removeEventListener(WINDOW_EVENTS.instancesChanged, changed);

    expect(within(flyout()).getByText('Installation terminée')).toBeTruthy();
    expect(within(flyout()).getByText('Prêt à jouer')).toBeTruthy();
    expect(within(flyout()).getByText('✓')).toBeTruthy();
    expect(flyout().querySelector('[role="progressbar"]')).toBeNull();
    expect(within(flyout()).getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(['Fermer']);
    expect(changed).toHaveBeenCalledTimes(1);
    expect(fake.callsOf('listInstances').length).toBe(listed + 1);
  });

  it('after a successful pause the foot stays "En pause" across payloads; resuming sends false', async () => {
    const fake = shellFake().answer('pauseModrinthDownload', null);
    const { user } = await renderShell(fake);
    progress(fake, { stage: 'files', current: 1, total: 10, message: 'a' });
    await user.click(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' }));
    expect(fake.callsOf('pauseModrinthDownload')).toEqual([[true]]);
    progress(fake, { stage: 'files', current: 2, total: 10, message: 'b' });
    expect(within(flyout()).getByText('En pause')).toBeTruthy();

    await user.click(within(flyout()).getByRole('button', { name: '▶ Reprendre' }));
    await advance();
    expect(fake.callsOf('pauseModrinthDownload')).toEqual([[true], [false]]);
    expect(within(flyout()).getByText('2/10 fichiers')).toBeTruthy();
  });

  it('a refused pause or stop changes nothing', async () => {
    const fake = shellFake()
      .reject('pauseModrinthDownload', 'Aucun téléchargement Modrinth en cours')
      .reject('cancelModrinthDownload', 'Aucun téléchargement Modrinth en cours');
    const { user } = await renderShell(fake);
    progress(fake, { stage: 'files', current: 1, total: 10, message: 'a' });
    await user.click(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' }));
    await user.click(within(flyout()).getByRole('button', { name: '■ Stop' }));
    await advance();
    expect(within(flyout()).getByText('1/10 fichiers')).toBeTruthy();
    expect(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' })).toBeTruthy();
  });

  it('stop hides it and clears the pause; "×" only hides it until the next payload', async () => {
    const fake = shellFake().answer('pauseModrinthDownload', null).answer('cancelModrinthDownload', null);
    const { user } = await renderShell(fake);
    progress(fake, { stage: 'files', current: 1, total: 10, message: 'a' });
    await user.click(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' }));
    await user.click(within(flyout()).getByRole('button', { name: '■ Stop' }));
    await advance();
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();

    progress(fake, { stage: 'files', current: 2, total: 10, message: 'b' });
    expect(within(flyout()).getByText('2/10 fichiers')).toBeTruthy();
    await user.click(within(flyout()).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    expect(fake.callsOf('cancelModrinthDownload')).toHaveLength(1);
    progress(fake, { stage: 'files', current: 3, total: 10, message: 'c' });
    expect(within(flyout()).getByText('3/10 fichiers')).toBeTruthy();
  });

  it('a page waiting on a paused download calls it back after "×"; a stopped or finished one stays hidden', async () => {
    const fake = shellFake().answer('pauseModrinthDownload', null).answer('cancelModrinthDownload', null);
    const { user } = await renderShell(fake);
    const callBack = () => act(() => raiseWindowEvent(WINDOW_EVENTS.modrinthRunning));
    callBack();
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    progress(fake, { stage: 'files', current: 0, total: 1, message: 'a.jar' });
    await user.click(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' }));
    await user.click(within(flyout()).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    callBack();
    expect(within(flyout()).getByText('En pause')).toBeTruthy();
    expect(within(flyout()).getByRole('button', { name: '▶ Reprendre' })).toBeTruthy();

    await user.click(within(flyout()).getByRole('button', { name: '■ Stop' }));
    await advance();
    callBack();
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    progress(fake, { stage: 'done', current: 1, total: 1, message: 'ok' });
    await user.click(within(flyout()).getByRole('button', { name: 'Fermer' }));
    callBack();
    expect(screen.queryByRole('complementary', { name: /Modrinth|Installation terminée/ })).toBeNull();
  });

  it('its stop marks the explorer\'s run as stopping; a stop from the explorer hides it as its own does', async () => {
    const fake = shellFake().answer('pauseModrinthDownload', null).answer('cancelModrinthDownload', null);
    const { user } = await renderShell(fake);
    act(() => modrinthRun.start('m', 'Ajout de Sodium à Inst.'));
    progress(fake, { stage: 'files', current: 1, total: 10, message: 'a' });
    await user.click(within(flyout()).getByRole('button', { name: '■ Stop' }));
    await advance();
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    expect(modrinthRun.current()).toEqual({ projectId: 'm', text: 'Ajout de Sodium à Inst.', stopping: true });
    act(() => modrinthRun.end());

    act(() => modrinthRun.start('m', 'Ajout de Sodium à Inst.'));
    progress(fake, { stage: 'files', current: 2, total: 10, message: 'b' });
    await user.click(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' }));
    await act(() => stopModrinthRun());
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    act(() => raiseWindowEvent(WINDOW_EVENTS.modrinthRunning));
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    act(() => modrinthRun.end());
    progress(fake, { stage: 'files', current: 1, total: 4, message: 'c' });
    expect(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' })).toBeTruthy();
    expect(fake.callsOf('cancelModrinthDownload')).toHaveLength(2);
  });

  const fail = (text: string) => act(() => raiseWindowEvent(WINDOW_EVENTS.modrinthFailed, text));

  it('a failed command ends the download: its text, no bar, no buttons but "×"', async () => {
    const fake = shellFake().answer('pauseModrinthDownload', null);
    const { user } = await renderShell(fake);
    progress(fake, { stage: 'metadata', current: 0, total: 1, message: 'Recherche d\'une version compatible…' });
    await user.click(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' }));
    fail('Aucune version compatible avec Minecraft 1.20.1 / vanilla');

    expect(within(flyout()).getByRole('alert').textContent).toBe('Aucune version compatible avec Minecraft 1.20.1 / vanilla');
    expect(flyout().querySelector('[role="progressbar"]')).toBeNull();
    expect(within(flyout()).queryByText('Installation en cours…')).toBeNull();
    expect(within(flyout()).queryByText('En pause')).toBeNull();
    expect(within(flyout()).getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(['Fermer']);
    await user.click(within(flyout()).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();

    // The next download starts afresh.
    progress(fake, { stage: 'files', current: 1, total: 4, message: 'b.jar' });
    expect(within(flyout()).getByText('1/4 fichiers')).toBeTruthy();
    expect(within(flyout()).getByRole('button', { name: 'Ⅱ Pause' })).toBeTruthy();
  });

  it('a failure that follows the first payload at once, before the flyout drew it, still ends it', async () => {
    const { fake } = await renderShell();
    act(() => {
      fake.emit('onModrinthProgress', { stage: 'metadata', current: 0, total: 1, message: 'Recherche…' });
      raiseWindowEvent(WINDOW_EVENTS.modrinthFailed, 'Aucune version compatible');
    });
    expect(within(flyout()).getByRole('alert').textContent).toBe('Aucune version compatible');
    expect(flyout().querySelector('[role="progressbar"]')).toBeNull();
  });

  it('a failure after the end or a stop shows nothing', async () => {
    const fake = shellFake().answer('cancelModrinthDownload', null);
    const { user } = await renderShell(fake);
    fail('Avant tout');
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    progress(fake, { stage: 'files', current: 1, total: 10, message: 'a' });
    await user.click(within(flyout()).getByRole('button', { name: '■ Stop' }));
    await advance();
    fail('Téléchargement annulé');
    expect(screen.queryByRole('complementary', { name: /Modrinth/ })).toBeNull();
    progress(fake, { stage: 'done', current: 1, total: 1, message: 'ok' });
    fail('Trop tard');
    expect(within(flyout()).getByText('Installation terminée')).toBeTruthy();
    expect(within(flyout()).queryByRole('alert')).toBeNull();
  });
});
