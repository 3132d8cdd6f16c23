// The one place that drives skinview3d. Views go through this small surface so that a WebGL
// failure stays here (the caller catches it) and page tests can put a fake in its place.
import { IdleAnimation, SkinViewer } from 'skinview3d';

export type SkinModel = 'slim' | 'default';

export interface ViewerSize {
  width: number;
  height: number;
  zoom: number;
}

export const FULL_SIZE: ViewerSize = { width: 390, height: 430, zoom: 0.82 };
export const COMPACT_SIZE: ViewerSize = { width: 220, height: 260, zoom: 0.72 };

const FIELD_OF_VIEW = 50;
const TURN = 0.35;
export const IDLE_SPEED = 0.55;

export interface EngineViewer {
  /** Puts an already decoded texture on the model. */
  loadSkin(image: HTMLImageElement, model: SkinModel): void;
  /** The idle animation at `speed`, or none. */
  setAnimation(speed: number | null): void;
  dispose(): void;
}

function configure(viewer: SkinViewer, size: ViewerSize, interactive: boolean): void {
  viewer.autoRotate = false;
  viewer.fov = FIELD_OF_VIEW;
  viewer.zoom = size.zoom;
  viewer.controls.enableRotate = interactive;
  viewer.controls.enableZoom = interactive;
  viewer.controls.enablePan = false;
  viewer.background = null;
}

// Setting an animation resets the model's rotation: the turn comes after it.
function animate(viewer: SkinViewer, speed: number | null): void {
  if (speed === null) {
    viewer.animation = null;
  } else {
    const idle = new IdleAnimation();
    idle.speed = speed;
    viewer.animation = idle;
  }
  viewer.playerObject.rotation.y = TURN;
}

/** A live viewer on `canvas`; throws when the renderer cannot start (no WebGL). */
export function createViewer(canvas: HTMLCanvasElement, size: ViewerSize, animationSpeed: number | null): EngineViewer {
  // Pixel ratio 1: the buffer stays at the mode's size whatever the screen's density.
  let viewer: SkinViewer | null = new SkinViewer({ canvas, width: size.width, height: size.height, pixelRatio: 1 });
  configure(viewer, size, true);
  animate(viewer, animationSpeed);
  return {
    loadSkin: (image, model) => {
      viewer?.loadSkin(image, { model });
    },
    setAnimation: (speed) => {
      if (viewer) animate(viewer, speed);
    },
    dispose: () => {
      if (viewer) release(viewer);
      // The viewer holds the canvas: dropping it lets both go.
      viewer = null;
    },
  };
}

// skinview3d's own dispose leaves the post-processing targets and the GL context alive, and
// WebKit only drops a context past its limit: every part is released here, the context last.
function release(viewer: SkinViewer): void {
  viewer.dispose();
  viewer.composer.dispose();
  viewer.renderer.forceContextLoss();
}

/** Decodes a skin address for the model; anonymous CORS so the texture may be drawn and read back. */
export function loadSkinImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(`skin image failed: ${url.slice(0, 64)}`));
    image.src = url;
  });
}

let stillViewer: SkinViewer | null = null;

/**
 * Draws `image` once on the shared off-screen viewer (compact size, standing still) and returns the
 * picture as a PNG data URL. One WebGL context serves every still image of the page.
 */
export function drawStill(image: HTMLImageElement, model: SkinModel): string {
  if (!stillViewer || stillViewer.disposed) {
    stillViewer = new SkinViewer({
      width: COMPACT_SIZE.width,
      height: COMPACT_SIZE.height,
      pixelRatio: 1,
      preserveDrawingBuffer: true,
      renderPaused: true,
    });
    configure(stillViewer, COMPACT_SIZE, false);
    animate(stillViewer, null);
  }
  stillViewer.loadSkin(image, { model });
  stillViewer.render();
  return stillViewer.canvas.toDataURL('image/png');
}
