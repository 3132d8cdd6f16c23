import { describe, expect, it } from 'vitest';
import type { ServerProfile } from '../src/records';
import { readKeyList, readSkinStudioVisible, readStoredCatalog, STORAGE_KEYS } from '../src/storage';
import { profile } from './kit/records';

describe('stored lists', () => {
  it.each([
    { name: 'missing', stored: null, keys: [] },
    { name: 'not JSON', stored: '[hub:a', keys: [] },
    { name: 'not an array', stored: '{"0":"hub:a"}', keys: [] },
    { name: 'texts kept in order', stored: '["hub:b","personal:x"]', keys: ['hub:b', 'personal:x'] },
    { name: 'items that are not texts dropped', stored: '["hub:a",7,null,{"k":1},"hub:b"]', keys: ['hub:a', 'hub:b'] },
  ])('server keys: $name', ({ stored, keys }) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEYS.hiddenServers, stored);
    expect(readKeyList(STORAGE_KEYS.hiddenServers)).toEqual(keys);
  });

  it.each([
    { name: 'missing', stored: null, ids: [] },
    { name: 'not JSON', stored: 'nope', ids: [] },
    { name: 'good entries kept as stored', stored: JSON.stringify([profile('a'), profile('b', { server: null, branding: { accent: '#ff0000', banner: null, icon: null } })]), ids: ['a', 'b'] },
    { name: 'non-objects and entries without a text id dropped', stored: JSON.stringify([1, 'a', null, [], { ...profile('x'), id: 5 }, profile('c')]), ids: ['c'] },
    // The menu draws these before any page: a value of another type would blank the window.
    ...(
      [
        ['an object as name', { name: { x: 1 } }],
        ['a missing name', { name: undefined }],
        ['a number as description', { description: 3 }],
        ['a list as short description', { shortDescription: ['a'] }],
        ['an unknown loader', { loader: { type: 'Fabric', version: null } }],
        ['an object as loader version', { loader: { type: 'fabric', version: {} } }],
        ['a server without a text host', { server: { host: 5, port: 25565 } }],
        ['a port out of range', { server: { host: 'a.example', port: 70000 } }],
        ['a text as branding', { branding: 'vert' }],
        ['an object as icon', { branding: { accent: null, banner: null, icon: { src: 'x' } } }],
        ['a pack without a text version', { pack: { version: 1, manifest: null } }],
        ['a text as featured', { featured: 'oui' }],
      ] as const
    ).map(([name, fields]) => ({ name, stored: JSON.stringify([profile('bad', fields as Partial<ServerProfile>), profile('ok')]), ids: ['ok'] })),
  ])('last good catalog: $name', ({ stored, ids }) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEYS.lastGoodCatalog, stored);
    expect(readStoredCatalog().map((p) => p.id)).toEqual(ids);
  });

  it.each([
    [null, true],
    ['true', true],
    ['0', true],
    ['false', false],
  ])('Skin Studio visibility stored as %s reads %s', (stored, visible) => {
    if (stored !== null) localStorage.setItem(STORAGE_KEYS.skinStudioVisible, stored);
    expect(readSkinStudioVisible()).toBe(visible);
  });
});
