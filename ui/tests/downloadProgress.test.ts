import { describe, expect, it } from 'vitest';
import { flyoutBarPercent, flyoutFootText, flyoutProgress, flyoutSubtitle } from '../src/shell/downloadProgress';

describe('download flyout', () => {
  it.each([
    { current: 0, total: 0, percent: 12 },
    { current: 5, total: 0, percent: 12 },
    { current: 1, total: 1000, percent: 4 },
    { current: 3, total: 10, percent: 30 },
    { current: 12, total: 10, percent: 100 },
  ])('bar for $current of $total is $percent %', ({ current, total, percent }) => {
    expect(flyoutBarPercent(current, total)).toBe(percent);
  });

  it.each([
    { payload: { stage: 'files', current: 3, total: 10, message: 'm' }, paused: false, foot: '3/10 fichiers' },
    { payload: { stage: 'files', current: 3, total: 0, message: 'm' }, paused: false, foot: 'Installation en cours…' },
    { payload: { stage: 'minecraft', current: 1, total: 4, message: 'm' }, paused: false, foot: 'Installation en cours…' },
    { payload: { stage: 'files', current: 3, total: 10, message: 'm' }, paused: true, foot: 'En pause' },
    { payload: { stage: 'done', current: 10, total: 10, message: 'm' }, paused: true, foot: 'Prêt à jouer' },
  ])('foot for $payload.stage, paused $paused: $foot', ({ payload, paused, foot }) => {
    expect(flyoutFootText(flyoutProgress(payload), paused)).toBe(foot);
  });

  it('reads an empty message as the default', () => {
    expect(flyoutProgress({ stage: 'files', current: 0, total: 0, message: '' })).toEqual({
      stage: 'files',
      current: 0,
      total: 0,
      message: 'Téléchargement Modrinth…',
      done: false,
    });
    expect(flyoutProgress({ stage: 'done', current: 2, total: 4, message: 'fini' })).toMatchObject({
      current: 2,
      total: 4,
      done: true,
    });
  });

  it.each([
    ['minecraft', 'Préparation de l’instance'],
    ['files', 'Pellux Launcher'],
  ])('stage %s reads %s under the title', (stage, subtitle) => {
    expect(flyoutSubtitle(stage)).toBe(subtitle);
  });
});
