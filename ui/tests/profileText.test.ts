import { describe, expect, it } from 'vitest';
import {
  copiedText,
  enabledPackNames,
  fileSizeText,
  modCountText,
  movedPriority,
  packCountText,
  packRank,
  toggledPriority,
  withPriority,
  type ResourcePackEntry,
} from '../src/components/content/contentText';
import {
  editorFromInstance,
  personalPlayTimeText,
  personalProfileInput,
  preferencesInput,
  serverPill,
  serverPlayTimeText,
  settingsFromInstance,
  type PersonalEditor,
} from '../src/pages/profilePages';
import { instance } from './kit/records';

const pack = (name: string, enabled: boolean, order: number | null = null): ResourcePackEntry => ({
  name,
  enabled,
  order,
  iconDataUrl: null,
});

describe('play-time texts', () => {
  it.each([
    [0, '< 1 min', '0 min'],
    [59, '< 1 min', '0 min'],
    [60, '1 min', '1 min'],
    [3540, '59 min', '59 min'],
    [3600, '1 h 00 min', '1 h 00 min'],
    [3660, '1 h 01 min', '1 h 01 min'],
    [7500, '2 h 05 min', '2 h 05 min'],
  ])('%i s: server page "%s", personal page "%s"', (seconds, server, personal) => {
    expect(serverPlayTimeText(seconds)).toBe(server);
    expect(personalPlayTimeText(seconds)).toBe(personal);
  });

  it('an absent play time counts as 0', () => {
    expect([serverPlayTimeText(undefined), personalPlayTimeText(null)]).toEqual(['< 1 min', '0 min']);
  });
});

describe('card texts', () => {
  it.each([
    [0, '0 o'],
    [1023, '1023 o'],
    [1024, '1.0 Ko'],
    [1536, '1.5 Ko'],
    [1_048_575, '1024.0 Ko'],
    [1_048_576, '1.0 Mo'],
    [5_347_737, '5.1 Mo'],
  ])('file_size_text(%i) is "%s"', (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it.each([
    [[], 'Aucun pack détecté'],
    [[pack('A', false)], '1 pack · 0 actif'],
    [[pack('A', true, 0)], '1 pack · 1 actif'],
    [[pack('A', true, 0), pack('B', true, 1), pack('C', false)], '3 packs · 2 actifs'],
  ])('pack count %#: "%s"', (packs, text) => {
    expect(packCountText(packs)).toBe(text);
  });

  it('mod counts follow the same plural rule', () => {
    const mod = (enabled: boolean) => ({ name: 'm', fileName: 'm.jar', enabled, sizeBytes: 1 });
    expect(modCountText([])).toBe('Aucun mod détecté');
    expect(modCountText([mod(false)])).toBe('1 mod · 0 actif');
    expect(modCountText([mod(true), mod(true), mod(false)])).toBe('3 mods · 2 actifs');
  });

  it.each([
    [0, '0 réglage compatible copié depuis Alpha.'],
    [1, '1 réglage compatible copié depuis Alpha.'],
    [2, '2 réglages compatibles copiés depuis Alpha.'],
  ])('a copy of %i reads "%s…"', (count, start) => {
    expect(copiedText(count, 'Alpha').startsWith(start)).toBe(true);
  });
});

describe('pack priority', () => {
  it('the enabled names follow order, a missing order goes last; the rank is the place among them', () => {
    // The core's order counts the game's own "vanilla" at 0.
    const packs = [pack('late', true, null), pack('B', true, 2), pack('off', false), pack('A', true, 1)];
    const priority = enabledPackNames(packs);
    expect(priority).toEqual(['A', 'B', 'late']);
    expect(['A', 'B', 'late'].map((name) => packRank(priority, name))).toEqual([1, 2, 3]);
  });

  it('the list shown before the answer: enabled by priority, then disabled by French name order', () => {
    const packs = [pack('Zèbre', false), pack('A', true, 0), pack('éclat', false), pack('B', true, 1), pack('Océan', false)];
    const shown = withPriority(packs, ['B', 'Océan', 'A']);
    expect(shown.map((p) => [p.name, p.enabled, p.order])).toEqual([
      ['B', true, 0],
      ['Océan', true, 1],
      ['A', true, 2],
      ['éclat', false, null],
      ['Zèbre', false, null],
    ]);
    expect(packs[0].enabled).toBe(false);
  });

  it('toggling appends or removes; moving swaps with a neighbour or does nothing', () => {
    expect(toggledPriority(['A', 'B'], 'C')).toEqual(['A', 'B', 'C']);
    expect(toggledPriority(['A', 'B', 'C'], 'A')).toEqual(['B', 'C']);
    expect(movedPriority(['A', 'B', 'C'], 'B', -1)).toEqual(['B', 'A', 'C']);
    expect(movedPriority(['A', 'B', 'C'], 'B', 1)).toEqual(['A', 'C', 'B']);
    expect(movedPriority(['A', 'B'], 'A', -1)).toBeNull();
    expect(movedPriority(['A', 'B'], 'B', 1)).toBeNull();
  });
});

describe('server profile settings', () => {
  it.each([
    ['both bounds', { memoryMinMb: 3072, memoryMaxMb: 6144 }, [true, '3072', '6144']],
    ['only a minimum', { memoryMinMb: 3072 }, [false, '3072', '8192']],
    ['only a maximum', { memoryMaxMb: 6144, memoryMinMb: null }, [false, '2048', '6144']],
    ['no bound', {}, [false, '2048', '8192']],
  ])('filled from an instance with %s', (_name, fields, [customRam, min, max]) => {
    const settings = settingsFromInstance(instance('x', fields));
    expect([settings.customRam, settings.memoryMin, settings.memoryMax]).toEqual([customRam, min, max]);
  });

  it('auto-connect and personal files: absent means off and on', () => {
    const stored = { ...instance('x'), autoConnect: undefined, preservePersonalFiles: undefined } as never;
    expect(settingsFromInstance(stored)).toMatchObject({ autoConnect: false, preservePersonalFiles: true });
    expect(settingsFromInstance(instance('x', { preservePersonalFiles: false }))).toMatchObject({
      preservePersonalFiles: false,
    });
  });

  it('the preferences input carries memory only with custom RAM, else null (automatic)', () => {
    const base = { memoryMin: '256', memoryMax: '4096', autoConnect: true, preservePersonalFiles: false };
    expect(preferencesInput('i', { ...base, customRam: true })).toEqual({
      id: 'i',
      memoryMinMb: 256,
      memoryMaxMb: 4096,
      autoConnect: true,
      preservePersonalFiles: false,
    });
    expect(preferencesInput('i', { ...base, customRam: false })).toEqual({
      id: 'i',
      memoryMinMb: null,
      memoryMaxMb: null,
      autoConnect: true,
      preservePersonalFiles: false,
    });
  });
});

describe('personal profile input', () => {
  const editor: PersonalEditor = {
    description: 'Ma survie',
    accent: '#4da3ff',
    banner: 'data:image/png;base64,AA==',
    host: '  play.exemple.fr ',
    port: '25570',
    autoConnect: true,
  };

  it.each([
    ['save', { pinned: true, serverHost: '  play.exemple.fr ', autoConnect: true }],
    ['play', { pinned: true, serverHost: 'play.exemple.fr', autoConnect: true }],
    ['unpin', { pinned: false, serverHost: '  play.exemple.fr ', autoConnect: true }],
  ] as const)('%s', (action, expected) => {
    expect(personalProfileInput('i', editor, action)).toEqual({
      id: 'i',
      description: 'Ma survie',
      banner: 'data:image/png;base64,AA==',
      accent: '#4da3ff',
      serverPort: 25570,
      ...expected,
    });
  });

  it('no banner, no port and a blank address: null for them; JOUER turns auto-connect off', () => {
    const blank = { ...editor, banner: null, port: '', host: '   ' };
    const save = personalProfileInput('i', blank, 'save');
    expect(save).toMatchObject({ banner: null, serverPort: null, autoConnect: true });
    expect(personalProfileInput('i', blank, 'play')).toMatchObject({ serverHost: '', autoConnect: false });
    expect(personalProfileInput('i', { ...editor, port: '0' }, 'save').serverPort).toBeNull();
  });

  it.each([
    [25565, ''],
    [25570, '25570'],
    [null, ''],
  ])('a stored port %s is kept as "%s"', (port, text) => {
    expect(editorFromInstance(instance('x', { serverHost: 'h', serverPort: port })).port).toBe(text);
  });

  it('the editor fills its defaults from a bare instance', () => {
    expect(editorFromInstance(instance('x'))).toEqual({
      description: '',
      accent: '#8bd450',
      banner: null,
      host: '',
      port: '',
      autoConnect: false,
    });
  });

  it.each([
    ['3/20 joueurs connectés', { online: true, text: '● 3/20 JOUEURS' }],
    ['Hors ligne / inaccessible', { online: false, text: 'Hors ligne / inaccessible' }],
    ['Vérification…', { online: false, text: 'Vérification…' }],
  ])('the pill of "%s"', (check, pill) => {
    expect(serverPill(check)).toEqual(pill);
  });
});
