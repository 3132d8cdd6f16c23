import { describe, expect, it } from 'vitest';
import {
  applyNotice,
  cloudCount,
  cloudSendNotice,
  libraryCount,
  markApplied,
  mergeProfile,
  newEntry,
  profileListNotice,
  readFolders,
  readLibrary,
  refreshNotice,
  shownList,
  skinFileName,
  skinResolution,
  updateLibrary,
} from '../src/skins/library';

const skin = (id: string, active = false) => ({ id, url: `u/${id}`, variant: 'CLASSIC', active, name: null });

describe('skin library rules', () => {
  it.each([
    ['HTTP 429', profileListNotice, 'Minecraft limite temporairement les requêtes. Ta bibliothèque locale reste disponible.'],
    ['too many requests', profileListNotice, 'Minecraft limite temporairement les requêtes. Ta bibliothèque locale reste disponible.'],
    ['Hors ligne', profileListNotice, 'Minecraft indisponible : Hors ligne. Ta bibliothèque locale reste disponible.'],
    ['QuotaExceededError TOO_MANY_REQUESTS', refreshNotice, 'Minecraft limite temporairement les requêtes. Réessaie dans quelques minutes.'],
    ['Stockage plein', refreshNotice, 'Stockage plein'],
    ['Too Many Requests', applyNotice, 'Trop de changements de skin en peu de temps. Minecraft limite temporairement les demandes : réessaie dans quelques minutes.'],
    // The apply's own rule does not name the code word.
    ['TOO_MANY_REQUESTS', applyNotice, 'TOO_MANY_REQUESTS'],
    ['connecte TON COMPTE Pellux Skins', cloudSendNotice, 'Connecte-toi d’abord à Pellux Cloud, puis réessaie.'],
    ['HTTP 500', cloudSendNotice, 'HTTP 500'],
  ])('%s through %o reads its notice', (error, rule, expected) => {
    expect(rule(error)).toBe(expected);
  });

  it.each([
    [64, 32, 64],
    [64, 64, 64],
    [128, 128, 128],
    [256, 256, 256],
    [512, 512, 512],
    [100, 100, null],
    [128, 64, null],
    [1024, 1024, null],
    [32, 64, null],
  ])('a %i×%i texture has resolution %s', (w, h, expected) => {
    expect(skinResolution(w, h)).toBe(expected);
  });

  it.each([
    ['a/b:c?d', 'a_b_c_d.png'],
    ['x\\\\y**"z"<>|', 'x_y_z_.png'],
    ['', 'skin.png'],
    [null, 'skin.png'],
    ['Ciel', 'Ciel.png'],
  ])('%s saves as %s', (name, file) => {
    expect(skinFileName(name)).toBe(file);
  });

  it.each([
    [0, '0 skin', '0 skins'],
    [1, '1 skin', '1 skin'],
    [2, '2 skins', '2 skins'],
  ])('%i reads "%s" in the grid and "%s" on the cloud page', (n, grid, cloud) => {
    expect(libraryCount(n)).toBe(grid);
    expect(cloudCount(n)).toBe(cloud);
  });

  it('writes new entries with their keys in order, optional ones left out', () => {
    expect(Object.keys(newEntry({ url: 'u', variant: 'SLIM', resolution: 64 }))).toEqual([
      'id', 'url', 'variant', 'active', 'local', 'resolution',
    ]);
    expect(Object.keys(newEntry({ url: 'u', variant: 'SLIM', name: 'Ciel', resolution: 64 }))).toEqual([
      'id', 'url', 'variant', 'active', 'name', 'local', 'resolution',
    ]);
  });

  it('merges the profile: mirrors unlinked skins, sets active by link, shows unlinked ones after the stored list', () => {
    const stored = [
      { id: 'local-1', url: 'x', variant: 'CLASSIC', active: true, local: true, remoteId: 'b' },
      { id: 'local-2', url: 'y', variant: 'CLASSIC', active: true, local: true },
    ];
    const merged = mergeProfile(stored, [skin('a'), skin('b', true)]);
    expect(merged.map((e) => [e.id, e.active, e.remoteId])).toEqual([
      ['local-1', true, 'b'],
      ['local-2', false, undefined],
      ['a', false, 'a'],
    ]);
    expect(shownList(stored, [skin('a'), skin('b')]).map((e) => e.id)).toEqual(['local-1', 'local-2', 'a']);
    const applied = markApplied(merged, 'local-2', [skin('a'), skin('n', true)]);
    expect(applied.map((e) => [e.id, e.active, e.remoteId])).toEqual([
      ['local-1', false, 'b'],
      ['local-2', true, 'n'],
      ['a', false, 'a'],
    ]);
  });

  it('readers skip what is not an entry or folder, and writes start from what is stored now', () => {
    localStorage.setItem('pellux-skin-library:u', JSON.stringify([null, 'x', { id: 1, url: 'u' }, { id: 'ok', url: 'u' }, { id: 'no-url' }]));
    localStorage.setItem('pellux-skin-folders:u', JSON.stringify({ id: 'f' }));
    expect(readLibrary('u').map((e) => e.id)).toEqual(['ok']);
    expect(readFolders('u')).toEqual([]);
    // Names and variants of other types would stop the views that draw them.
    localStorage.setItem('pellux-skin-library:t', JSON.stringify([{ id: 'a', url: 'u', variant: 5, name: { x: 1 } }, { id: 'b', url: 'u', variant: 'SLIM', name: null }]));
    expect(readLibrary('t')).toEqual([{ id: 'a', url: 'u', variant: 'CLASSIC' }, { id: 'b', url: 'u', variant: 'SLIM', name: null }]);
    localStorage.setItem('pellux-skin-folders:u', JSON.stringify([[], { id: 'f', name: 3 }]));
    expect(readFolders('u')).toEqual([{ id: 'f', name: '' }]);

    updateLibrary('u', (list) => [...list, { id: 'two', url: 'v', variant: 'CLASSIC', active: false }]);
    expect(JSON.parse(localStorage.getItem('pellux-skin-library:u')!).map((e: { id: string }) => e.id)).toEqual(['ok', 'two']);
    expect(localStorage.getItem('pellux-skin-library:u')).not.toContain(' ');
  });
});
