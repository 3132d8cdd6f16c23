import { describe, expect, it } from 'vitest';
import { newHistory, record, redo, undo, HISTORY_LIMIT, type Snapshot } from '../ncs/src/history';
import { faceAt, mirrorOf, type Model } from '../ncs/src/layout';
import { addSkinMessage, exportPngMessage } from '../ncs/src/messages';
import { emptyPixels, fill, fillRegion, fromLegacy, getPixel, paint, type PaintOptions, type Rgba } from '../ncs/src/texture';
import { loadWork, saveWork, WORK_KEY } from '../ncs/src/work';

const RED: Rgba = [255, 0, 0, 255];
const BLUE: Rgba = [0, 0, 255, 255];
const opts = (fields: Partial<PaintOptions> = {}): PaintOptions => ({ model: 'CLASSIC', mirror: false, outerHidden: false, ...fields });

describe('editor messages', () => {
  it('name the file from the local date and time, zero-padded', () => {
    const at = new Date(2026, 2, 5, 7, 9);
    const add = addSkinMessage('data:image/png;base64,QQ==', 'SLIM', at);
    expect(add).toEqual({
      source: 'needcoolershoes',
      type: 'pellux-add-skin',
      filename: 'ncrs_skin_20260305_0709.png',
      dataUrl: 'data:image/png;base64,QQ==',
      variant: 'SLIM',
    });
    expect(addSkinMessage('d', 'CLASSIC', at).variant).toBe('CLASSIC');
    const exported = exportPngMessage('d', new Date(2025, 11, 31, 23, 59));
    expect(exported.filename).toMatch(/_20251231_2359\.png$/);
    expect(exported).toEqual({ source: 'needcoolershoes', type: 'pellux-export-png', filename: exported.filename, dataUrl: 'd' });
    expect('variant' in exported).toBe(false);
  });
});

describe('mirror counterparts', () => {
  it.each<[Model, [number, number], [number, number] | null, string]>([
    ['CLASSIC', [9, 9], [14, 9], 'head front onto itself'],
    ['CLASSIC', [8, 3], [15, 3], 'head top flips left-right'],
    ['CLASSIC', [0, 8], [23, 8], 'head right side onto the left side, back end to back end'],
    ['CLASSIC', [7, 10], [16, 10], 'head right side, front column onto the left side front column'],
    ['CLASSIC', [20, 25], [27, 25], 'body front onto itself'],
    ['CLASSIC', [32, 20], [39, 20], 'body back onto itself'],
    ['CLASSIC', [44, 20], [39, 52], 'right arm front onto left arm front, flipped'],
    ['CLASSIC', [40, 20], [43, 52], 'right arm outer side onto left arm outer side'],
    ['CLASSIC', [52, 30], [47, 62], 'right arm back onto left arm back'],
    ['CLASSIC', [4, 20], [23, 52], 'right leg front onto left leg front'],
    ['CLASSIC', [44, 36], [55, 52], 'sleeve onto sleeve'],
    ['CLASSIC', [4, 52], [7, 36], 'left trousers onto right trousers'],
    ['SLIM', [44, 20], [38, 52], 'slim arm front: 3 texels wide'],
    ['SLIM', [47, 20], [35, 52], 'slim arm inner side sits one texel closer, onto the other inner side'],
    ['SLIM', [50, 20], [32, 52], 'slim arm inner side, back column'],
    ['SLIM', [51, 20], [45, 52], 'slim arm back'],
    ['SLIM', [54, 20], null, 'outside the slim arm faces'],
    ['CLASSIC', [60, 4], null, 'outside every face'],
  ])('%s %j → %j (%s)', (model, [x, y], expected) => {
    expect(mirrorOf(model, x, y)).toEqual(expected);
    if (expected) expect(mirrorOf(model, expected[0], expected[1])).toEqual([x, y]);
  });

  it('paints the counterpart only when mirror is on, and never outside a face', () => {
    const pixels = emptyPixels();
    expect(paint(pixels, [[9, 9]], RED, opts())).toBe(true);
    expect(getPixel(pixels, 14, 9)).toEqual([0, 0, 0, 0]);
    paint(pixels, [[44, 20]], RED, opts({ mirror: true, model: 'SLIM' }));
    expect(getPixel(pixels, 38, 52)).toEqual(RED);
    expect(paint(pixels, [[60, 4], [54, 20]], RED, opts({ model: 'SLIM' }))).toBe(false);
    expect(getPixel(pixels, 60, 4)).toEqual([0, 0, 0, 0]);
  });

  it('leaves hidden outer faces alone', () => {
    const pixels = emptyPixels();
    expect(paint(pixels, [[41, 9]], RED, opts({ outerHidden: true }))).toBe(false);
    expect(fill(pixels, 41, 9, RED, opts({ outerHidden: true }))).toBe(false);
    expect(paint(pixels, [[41, 9]], RED, opts())).toBe(true);
  });
});

describe('fill', () => {
  it('stays inside the clicked face even where the colour runs on across its edge', () => {
    const pixels = emptyPixels();
    // Head front (8..15, 8..15) and head left side (16..23, 8..15) share a transparent edge.
    const region = fillRegion(pixels, 15, 8, opts());
    expect(region).toHaveLength(64);
    expect(region.every(([x, y]) => x >= 8 && x <= 15 && y >= 8 && y <= 15)).toBe(true);
    fill(pixels, 15, 8, RED, opts());
    expect(getPixel(pixels, 16, 8)).toEqual([0, 0, 0, 0]);
    expect(getPixel(pixels, 8, 7)).toEqual([0, 0, 0, 0]);
  });

  it('is 4-connected and takes exactly equal RGBA', () => {
    const pixels = emptyPixels();
    fill(pixels, 8, 8, BLUE, opts());
    // A diagonal wall cuts the face's corner: the corner is reached only diagonally.
    paint(pixels, [[9, 8], [8, 9]], RED, opts());
    paint(pixels, [[12, 12]], [0, 0, 255, 254], opts());
    fill(pixels, 10, 10, [0, 255, 0, 255], opts());
    expect(getPixel(pixels, 8, 8)).toEqual(BLUE);
    expect(getPixel(pixels, 12, 12)).toEqual([0, 0, 255, 254]);
    expect(getPixel(pixels, 15, 15)).toEqual([0, 255, 0, 255]);
  });

  it('with mirror fills the counterparts too', () => {
    const pixels = emptyPixels();
    fill(pixels, 44, 20, RED, opts({ mirror: true }));
    expect(getPixel(pixels, 36, 52)).toEqual(RED);
    expect(getPixel(pixels, 39, 63)).toEqual(RED);
    expect(getPixel(pixels, 40, 52)).toEqual([0, 0, 0, 0]);
  });
});

describe('64×32 conversion', () => {
  it('keeps the top half, builds the left limbs from the right ones flipped, opaque base, no opaque hat', () => {
    const legacy = new Uint8ClampedArray(64 * 32 * 4);
    for (let i = 0; i < legacy.length; i += 4) legacy.set([(i / 4) % 64, Math.floor(i / 4 / 64), 7, 255], i);
    // A see-through texel in the body stays see-through nowhere: the base layer is opaque.
    legacy.set([1, 2, 3, 0], (20 * 64 + 20) * 4);
    const pixels = fromLegacy(legacy);
    expect(getPixel(pixels, 9, 9)).toEqual([9, 9, 7, 255]);
    expect(getPixel(pixels, 20, 20)).toEqual([1, 2, 3, 255]);
    // A fully opaque hat is dropped, as the game does with old skins.
    expect(getPixel(pixels, 41, 9)).toEqual([0, 0, 0, 0]);
    // Right arm front (44..47, 20..31) onto left arm front (36..39, 52..63), flipped.
    expect(getPixel(pixels, 36, 52)).toEqual([47, 20, 7, 255]);
    expect(getPixel(pixels, 39, 63)).toEqual([44, 31, 7, 255]);
    // Right leg outer side (0..3) onto left leg outer side (24..27).
    expect(getPixel(pixels, 24, 52)).toEqual([3, 20, 7, 255]);
    // The outer layers of the new half are empty.
    expect(getPixel(pixels, 20, 36)).toEqual([0, 0, 0, 0]);
    expect(getPixel(pixels, 52, 52)).toEqual([0, 0, 0, 0]);
  });

  it('keeps a hat that has see-through texels', () => {
    const legacy = new Uint8ClampedArray(64 * 32 * 4);
    legacy.set([9, 9, 9, 255], (9 * 64 + 41) * 4);
    expect(getPixel(fromLegacy(legacy), 41, 9)).toEqual([9, 9, 9, 255]);
  });
});

describe('undo and redo', () => {
  const snap = (value: number, model: Model = 'CLASSIC'): Snapshot => {
    const pixels = emptyPixels();
    pixels[0] = value;
    return { pixels, model };
  };

  it('walks back and forth; a new step drops the redo side', () => {
    const history = newHistory();
    record(history, snap(0));
    record(history, snap(1, 'SLIM'));
    let current = snap(2);
    current = undo(history, current)!;
    expect([current.pixels[0], current.model]).toEqual([1, 'SLIM']);
    current = undo(history, current)!;
    expect(current.pixels[0]).toBe(0);
    expect(undo(history, current)).toBeNull();
    current = redo(history, current)!;
    expect(current.pixels[0]).toBe(1);
    record(history, current);
    expect(redo(history, snap(3))).toBeNull();
  });

  it('keeps at least 100 steps, and snapshots do not follow later edits', () => {
    const history = newHistory();
    const live = snap(0);
    for (let i = 0; i < 150; i += 1) {
      live.pixels[1] = i;
      record(history, live);
    }
    expect(HISTORY_LIMIT).toBeGreaterThanOrEqual(100);
    let current = snap(0);
    for (let i = 149; i >= 50; i -= 1) {
      current = undo(history, current)!;
      expect(current.pixels[1]).toBe(i);
    }
  });
});

describe('kept work', () => {
  it('round-trips texture and model under its own key; bad values read as none', () => {
    const pixels = emptyPixels();
    pixels.set([1, 2, 3, 4], 400);
    expect(saveWork({ pixels, model: 'SLIM' })).toBe(true);
    expect(Object.keys(localStorage)).toEqual([WORK_KEY]);
    const back = loadWork()!;
    expect(back.model).toBe('SLIM');
    expect(Array.from(back.pixels)).toEqual(Array.from(pixels));
    for (const bad of ['{', 'null', '{"pixels":"QUJD"}', '{"pixels":"%%"}']) {
      localStorage.setItem(WORK_KEY, bad);
      expect(loadWork()).toBeNull();
    }
  });
});

it('knows the faces under a texel', () => {
  expect(faceAt('CLASSIC', 9, 9)).toMatchObject({ part: 'head', layer: 'inner', name: 'front' });
  expect(faceAt('SLIM', 47, 22)).toMatchObject({ part: 'rightArm', name: 'left' });
});
