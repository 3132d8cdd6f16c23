import { useEffect, useRef, useState } from 'react';
import { IdleAnimation, SkinViewer } from 'skinview3d';
import { viewerLender, type BorrowedViewer } from './borrowedViewer';
import { SIZE, type Model } from './layout';
import type { Pixels } from './texture';

const WIDTH = 240;
const HEIGHT = 300;
const IDLE_SPEED = 1;
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

function reducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
}

/** A viewer of the editor's own, for when no page lends one (the editor opened by itself). */
function ownViewer(host: HTMLElement, speed: number | null): BorrowedViewer {
  const made = new SkinViewer({ width: WIDTH, height: HEIGHT });
  made.fov = 50;
  made.zoom = 0.85;
  made.controls.enablePan = false;
  made.background = null;
  let still = false;
  const onTurn = () => {
    if (still) made.render();
  };
  made.controls.addEventListener('change', onTurn);
  const texture = document.createElement('canvas');
  const setMotion = (next: number | null) => {
    still = next === null;
    if (next === null) {
      made.animation = null;
    } else {
      const idle = new IdleAnimation();
      idle.speed = next;
      made.animation = idle;
    }
    made.renderPaused = still;
    if (still) made.render();
  };
  host.appendChild(made.canvas);
  setMotion(speed);
  return {
    canvas: made.canvas,
    showPixels: (pixels, width, height, slim, outerLayer) => {
      texture.width = width;
      texture.height = height;
      texture.getContext('2d')?.putImageData(new ImageData(pixels.slice(), width, height), 0, 0);
      made.loadSkin(texture, { model: slim ? 'slim' : 'default' });
      made.playerObject.skin.setOuterLayerVisible(outerLayer);
      if (still) made.render();
    },
    setMotion,
    dispose: () => {
      made.controls.removeEventListener('change', onTurn);
      made.dispose();
      made.canvas.remove();
    },
  };
}

/**
 * The live 3D model: one viewer for the editor's life, lent by the framing page when it can.
 * Texture changes are taken at most once a frame; without WebGL the editor goes on without it.
 */
export function Preview({ pixels, version, model, outerVisible }: { pixels: Pixels; version: number; model: Model; outerVisible: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const viewer = useRef<BorrowedViewer | null>(null);
  const frame = useRef<number | null>(null);
  const latest = useRef({ pixels, model, outerVisible });
  latest.current = { pixels, model, outerVisible };
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    if (!host.current) return undefined;
    const motion = () => (reducedMotion() ? null : IDLE_SPEED);
    let made: BorrowedViewer;
    try {
      made = (viewerLender() ?? ownViewer)(host.current, motion());
    } catch (error) {
      console.warn('3D preview unavailable', error);
      setFailed(true);
      return undefined;
    }
    made.canvas.className = 'preview-canvas';
    made.canvas.setAttribute('aria-label', '3D preview: drag to turn');
    viewer.current = made;
    // Under reduced motion the model stands still and is drawn only when something changed.
    const applyMotion = () => made.setMotion(motion());
    const query = typeof window.matchMedia === 'function' ? window.matchMedia(REDUCED_MOTION) : null;
    query?.addEventListener('change', applyMotion);
    return () => {
      query?.removeEventListener('change', applyMotion);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      viewer.current = null;
      made.dispose();
    };
  }, []);

  useEffect(() => {
    if (!viewer.current || frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const made = viewer.current;
      if (!made) return;
      const { pixels: now, model: shape, outerVisible: outer } = latest.current;
      made.showPixels(now, SIZE, SIZE, shape === 'SLIM', outer);
    });
  }, [version, model, outerVisible]);

  return (
    <div className="preview">
      {failed ? <p className="preview-off">3D preview unavailable on this system.</p> : <div ref={host} className="preview-host" />}
    </div>
  );
}
