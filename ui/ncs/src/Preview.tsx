import { useEffect, useRef, useState } from 'react';
import { IdleAnimation, SkinViewer } from 'skinview3d';
import type { Model } from './layout';
import { drawTexture } from './png';
import type { Pixels } from './texture';

const WIDTH = 240;
const HEIGHT = 300;
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

function reducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
}

/**
 * The live 3D model: one viewer (one WebGL context) for the editor's life. Texture changes are
 * taken at most once a frame; without WebGL the editor goes on without it.
 */
export function Preview({ pixels, version, model, outerVisible }: { pixels: Pixels; version: number; model: Model; outerVisible: boolean }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const viewer = useRef<SkinViewer | null>(null);
  const still = useRef(false);
  const frame = useRef<number | null>(null);
  const latest = useRef({ pixels, model, outerVisible });
  latest.current = { pixels, model, outerVisible };
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    if (!canvas.current) return undefined;
    let made: SkinViewer;
    try {
      made = new SkinViewer({ canvas: canvas.current, width: WIDTH, height: HEIGHT });
    } catch (error) {
      console.warn('3D preview unavailable', error);
      setFailed(true);
      return undefined;
    }
    made.fov = 50;
    made.zoom = 0.85;
    made.controls.enablePan = false;
    made.background = null;
    viewer.current = made;

    // Under reduced motion the model stands still and is drawn only when something changed.
    const applyMotion = () => {
      still.current = reducedMotion();
      made.animation = still.current ? null : new IdleAnimation();
      made.renderPaused = still.current;
      if (still.current) made.render();
    };
    applyMotion();
    const query = typeof window.matchMedia === 'function' ? window.matchMedia(REDUCED_MOTION) : null;
    query?.addEventListener('change', applyMotion);
    const onTurn = () => {
      if (still.current) made.render();
    };
    made.controls.addEventListener('change', onTurn);
    return () => {
      query?.removeEventListener('change', applyMotion);
      made.controls.removeEventListener('change', onTurn);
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
      const source = document.createElement('canvas');
      drawTexture(source, latest.current.pixels);
      made.loadSkin(source, { model: latest.current.model === 'SLIM' ? 'slim' : 'default' });
      made.playerObject.skin.setOuterLayerVisible(latest.current.outerVisible);
      if (still.current) made.render();
    });
  }, [version, model, outerVisible]);

  return (
    <div className="preview">
      {failed ? (
        <p className="preview-off">3D preview unavailable on this system.</p>
      ) : (
        <canvas ref={canvas} className="preview-canvas" aria-label="3D preview: drag to turn" />
      )}
    </div>
  );
}
