import { beforeEach, describe, expect, it, vi } from 'vitest';
import type * as Engine from '../src/skins/viewerEngine';

// skinview3d stand-in: each instance owns a canvas and a context; what is released is recorded.
const { calls, made, FakeSkinViewer } = vi.hoisted(() => {
  const calls: string[] = [];
  const made: FakeSkinViewer[] = [];

  class FakeSkinViewer {
    readonly id = made.length;
    readonly width: number;
    readonly canvas = document.createElement('canvas');
    lost = false;
    disposed = false;
    renderPaused: boolean;
    fov = 0;
    zoom = 0;
    autoRotate = true;
    background: unknown = 'x';
    animation: unknown = null;
    skin: string | null = null;
    controls = { enableRotate: false, enableZoom: false, enablePan: true };
    playerObject = { rotation: { y: 0 } };
    composer = { dispose: () => calls.push(`composer.dispose ${this.id}`) };
    renderer = {
      forceContextLoss: () => calls.push(`renderer.forceContextLoss ${this.id}`),
      getContext: () => ({ isContextLost: () => this.lost }),
    };
    constructor(options: { width: number; renderPaused?: boolean }) {
      this.width = options.width;
      this.renderPaused = options.renderPaused ?? false;
      made.push(this);
    }
    loadSkin(image: HTMLImageElement) {
      this.skin = image.src;
    }
    resetSkin() {
      this.skin = null;
    }
    resetCameraPose() {}
    render() {}
    dispose() {
      this.disposed = true;
      calls.push(`dispose ${this.id}`);
    }
  }
  return { calls, made, FakeSkinViewer };
});

vi.mock('skinview3d', () => ({ SkinViewer: FakeSkinViewer, IdleAnimation: class {} }));

const image = (src: string) => Object.assign(new Image(), { src });

// Each test starts with empty shelves: a fresh copy of the module.
let createViewer: typeof Engine.createViewer;
let drawStill: typeof Engine.drawStill;
let FULL_SIZE: Engine.ViewerSize;
let COMPACT_SIZE: Engine.ViewerSize;
beforeEach(async () => {
  calls.length = 0;
  made.length = 0;
  vi.resetModules();
  ({ createViewer, drawStill, FULL_SIZE, COMPACT_SIZE } = await import('../src/skins/viewerEngine'));
});

describe('viewer engine', () => {
  it('a viewer let go is parked off the page and the next one of its size takes its canvas and context', () => {
    const host = document.createElement('div');
    const first = createViewer(host, FULL_SIZE, 0.55);
    const canvas = host.querySelector('canvas');
    expect(canvas).toBe(made[0].canvas);
    first.loadSkin(image('data:image/png;base64,AAAA'), 'default');
    first.dispose();
    expect([host.children.length, made[0].renderPaused, made[0].skin, made[0].animation]).toEqual([0, true, null, null]);
    // Later calls of the parked view change nothing.
    first.loadSkin(image('data:image/png;base64,BBBB'), 'slim');
    first.dispose();
    expect(made[0].skin).toBeNull();

    const other = document.createElement('div');
    createViewer(other, FULL_SIZE, null);
    expect(made).toHaveLength(1);
    expect(other.querySelector('canvas')).toBe(canvas);
    expect(made[0].renderPaused).toBe(false);
    // A compact view needs its own size: a new viewer.
    createViewer(document.createElement('div'), COMPACT_SIZE, null);
    expect(made.map((v) => v.width)).toEqual([390, 220]);
    expect(calls).toEqual([]);
  });

  it('still pictures are drawn on a parked compact viewer, which goes back to its shelf', () => {
    const compact = createViewer(document.createElement('div'), COMPACT_SIZE, null);
    compact.dispose();
    const toDataURL = vi.spyOn(made[0].canvas, 'toDataURL').mockReturnValue('data:image/png;base64,still');
    expect(drawStill(image('data:image/png;base64,SKIN'), 'slim')).toBe('data:image/png;base64,still');
    expect(toDataURL).toHaveBeenCalledWith('image/png');
    expect(drawStill(image('data:image/png;base64,SKIN'), 'default')).toBe('data:image/png;base64,still');
    expect(made).toHaveLength(1);
    expect([made[0].renderPaused, made[0].skin]).toEqual([true, null]);
  });

  it('a parked viewer whose context WebKit took back is released, composer and context last, and replaced', () => {
    createViewer(document.createElement('div'), FULL_SIZE, null).dispose();
    made[0].lost = true;
    createViewer(document.createElement('div'), FULL_SIZE, null);
    expect(calls).toEqual(['dispose 0', 'composer.dispose 0', 'renderer.forceContextLoss 0']);
    expect(made).toHaveLength(2);
  });

  it('views let go past the shelf limit release their viewers whole', () => {
    const views = Array.from({ length: 11 }, () => createViewer(document.createElement('div'), COMPACT_SIZE, null));
    for (const view of views) view.dispose();
    expect(calls).toEqual(['dispose 9', 'composer.dispose 9', 'renderer.forceContextLoss 9', 'dispose 10', 'composer.dispose 10', 'renderer.forceContextLoss 10']);
    for (let i = 0; i < 9; i += 1) createViewer(document.createElement('div'), COMPACT_SIZE, null);
    expect(made).toHaveLength(11);
  });
});
