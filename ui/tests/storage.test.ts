import { describe, expect, it } from 'vitest';
import { readKeyList, readSkinStudioVisible, readStoredCatalog, STORAGE_KEYS } from '../src/storage';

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
    { name: 'good entries kept as stored', stored: '[{"id":"a","name":"A"},{"id":"b"}]', ids: ['a', 'b'] },
    { name: 'non-objects and entries without a text id dropped', stored: '[1,"a",null,[],{"name":"x"},{"id":5},{"id":"c"}]', ids: ['c'] },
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
