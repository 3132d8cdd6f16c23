import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createViewer, FULL_SIZE } from '../src/skins/viewerEngine';

// skinview3d stand-in: records what is released, in order.
const { calls, FakeSkinViewer } = vi.hoisted(() => {
  const calls: string[] = [];

  class FakeSkinViewer {
    disposed = false;
    fov = 0;
    zoom = 0;
    autoRotate = true;
    background: unknown = 'x';
    animation: unknown = null;
    controls = { enableRotate: false, enableZoom: false, enablePan: true };
    playerObject = { rotation: { y: 0 } };
    composer = { dispose: () => calls.push('composer.dispose') };
    renderer = { forceContextLoss: () => calls.push('renderer.forceContextLoss') };
    loadSkin() {
      calls.push('loadSkin');
    }
    dispose() {
      this.disposed = true;
      calls.push('dispose');
    }
  }
  return { calls, FakeSkinViewer };
});

vi.mock('skinview3d', () => ({ SkinViewer: FakeSkinViewer, IdleAnimation: class {} }));

beforeEach(() => {
  calls.length = 0;
});

describe('viewer engine', () => {
  it('releases the viewer, its composer, then its GL context, once, and ignores later calls', () => {
    const viewer = createViewer(document.createElement('canvas'), FULL_SIZE, 0.55);
    viewer.dispose();
    expect(calls).toEqual(['dispose', 'composer.dispose', 'renderer.forceContextLoss']);
    viewer.dispose();
    viewer.loadSkin(new Image(), 'slim');
    viewer.setAnimation(null);
    expect(calls).toEqual(['dispose', 'composer.dispose', 'renderer.forceContextLoss']);
  });
});
