// The one place that drives skinview3d. Views go through this small surface so that a WebGL
// failure stays here (the caller catches it) and page tests can put a fake in its place.
import { IdleAnimation, SkinViewer } from 'skinview3d';
import type { BorrowedViewer } from '../../ncs/src/borrowedViewer';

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

// skinview3d's own dispose leaves the post-processing targets and the GL context alive, and
// WebKit only drops a context past its limit: every part is released here, the context last.
function release(viewer: SkinViewer): void {
  viewer.dispose();
  viewer.composer.dispose();
  viewer.renderer.forceContextLoss();
}

// A WebGL context's memory is freed only when the collector takes its canvas, and what it frees
// stays in the web process's heap: every new context raises the process for good. Viewers are
// therefore parked when a view lets them go and taken again by the next view of their size, so
// the page makes no more contexts than it ever shows at once.
const SHELF_LIMIT = 9;
const shelves = new Map<string, SkinViewer[]>();
const shelfOf = (size: ViewerSize): SkinViewer[] => {
  const key = `${size.width}x${size.height}`;
  let shelf = shelves.get(key);
  if (!shelf) {
    shelf = [];
    shelves.set(key, shelf);
  }
  return shelf;
};

/** A parked viewer of that size whose context still stands, or a new one (paused, off the page). */
function takeViewer(size: ViewerSize): SkinViewer {
  const shelf = shelfOf(size);
  for (let viewer = shelf.pop(); viewer; viewer = shelf.pop()) {
    if (!viewer.renderer.getContext().isContextLost()) return viewer;
    // WebKit took this context back while it was parked.
    release(viewer);
  }
  return new SkinViewer({ width: size.width, height: size.height, pixelRatio: 1, renderPaused: true });
}

/** Stops the viewer, empties its picture and puts it on its shelf (or releases it past the limit). */
function park(viewer: SkinViewer, size: ViewerSize): void {
  viewer.renderPaused = true;
  viewer.animation = null;
  viewer.resetSkin();
  // The next view must not show this one's last frame.
  viewer.render();
  viewer.canvas.remove();
  const shelf = shelfOf(size);
  if (shelf.length < SHELF_LIMIT) shelf.push(viewer);
  else release(viewer);
}

/**
 * A live viewer drawing into a canvas it adds to `host`; throws when the renderer cannot start (no
 * WebGL). Disposing it takes the canvas out of `host`.
 */
export function createViewer(host: HTMLElement, size: ViewerSize, animationSpeed: number | null): EngineViewer {
  let viewer: SkinViewer | null = takeViewer(size);
  configure(viewer, size, true);
  viewer.resetCameraPose();
  animate(viewer, animationSpeed);
  viewer.canvas.className = 'skin-3d-canvas';
  host.appendChild(viewer.canvas);
  viewer.renderPaused = false;
  return {
    loadSkin: (image, model) => {
      viewer?.loadSkin(image, { model });
    },
    setAnimation: (speed) => {
      if (viewer) animate(viewer, speed);
    },
    dispose: () => {
      if (viewer) park(viewer, size);
      viewer = null;
    },
  };
}

export const STUDIO_SIZE: ViewerSize = { width: 240, height: 300, zoom: 0.85 };

/**
 * A shelved (or new) viewer for a framed page of our own (Skin Studio's editor), drawing into a
 * canvas it adds to `host` in the frame's document. Texture pixels are copied into a canvas of this
 * page: the frame's objects belong to another realm, which the viewer's type checks do not know.
 */
export function lendViewer(host: HTMLElement, size: ViewerSize, speed: number | null): BorrowedViewer {
  const viewer = takeViewer(size);
  configure(viewer, size, true);
  viewer.resetCameraPose();
  let still = false;
  let lent = true;
  const onTurn = () => {
    if (still) viewer.render();
  };
  const setMotion = (next: number | null) => {
    if (!lent) return;
    still = next === null;
    animate(viewer, next);
    viewer.renderPaused = still;
    if (still) viewer.render();
  };
  viewer.controls.addEventListener('change', onTurn);
  host.appendChild(viewer.canvas);
  setMotion(speed);
  const texture = document.createElement('canvas');
  return {
    canvas: viewer.canvas,
    showPixels: (pixels, width, height, slim, outerLayer) => {
      if (!lent) return;
      texture.width = width;
      texture.height = height;
      texture.getContext('2d')?.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
      viewer.loadSkin(texture, { model: slim ? 'slim' : 'default' });
      viewer.playerObject.skin.setOuterLayerVisible(outerLayer);
      if (still) viewer.render();
    },
    setMotion,
    dispose: () => {
      if (!lent) return;
      lent = false;
      viewer.controls.removeEventListener('change', onTurn);
      park(viewer, size);
    },
  };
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

/**
 * Draws `image` once, standing still at the compact size, on a parked viewer, and returns the
 * picture as a PNG data URL (read in the same task as the drawing, before the buffer is shown).
 */
export function drawStill(image: HTMLImageElement, model: SkinModel): string {
  const viewer = takeViewer(COMPACT_SIZE);
  try {
    configure(viewer, COMPACT_SIZE, false);
    viewer.resetCameraPose();
    animate(viewer, null);
    viewer.loadSkin(image, { model });
    viewer.render();
    return viewer.canvas.toDataURL('image/png');
  } finally {
    park(viewer, COMPACT_SIZE);
  }
}
