import { useEffect, useRef, useState, type RefObject } from 'react';
import { useLatest } from '../hooks';
import { isSlim } from './library';
import { requestLiveSlot, stillPicture } from './liveViewers';
import { useReducedMotion } from './useReducedMotion';
import {
  COMPACT_SIZE,
  createViewer,
  FULL_SIZE,
  IDLE_SPEED,
  loadSkinImage,
  type EngineViewer,
  type SkinModel,
  type ViewerSize,
} from './viewerEngine';

export interface SkinViewer3DProps {
  /** Address or data URL of the skin; empty shows no skin. */
  skinUrl: string;
  /** "SLIM" (any case) gives the slim arms. */
  variant: string;
  compact?: boolean;
  /**
   * Takes the pointer (turn and zoom). A compact interactive viewer is live only while in view and
   * while the budget allows; a view that takes no pointer is a still picture.
   */
  interactive?: boolean;
}

const modelOf = (variant: string): SkinModel => (isSlim(variant) ? 'slim' : 'default');

/** The viewer in `host` while `size` is set; its texture follows the latest skin asked for. */
function useLiveViewer(
  host: RefObject<HTMLElement | null>,
  size: ViewerSize | null,
  skinUrl: string,
  variant: string,
): { failed: boolean } {
  const reduced = useReducedMotion();
  const reducedNow = useLatest(reduced);
  const [viewer, setViewer] = useState<EngineViewer | null>(null);
  const [failed, setFailed] = useState(false);
  const current = useRef<EngineViewer | null>(null);
  const animation = useRef<number | null>(null);
  const loads = useRef(0);

  useEffect(() => {
    if (!size || !host.current) return undefined;
    let created: EngineViewer;
    const speed = reducedNow.current ? null : IDLE_SPEED;
    try {
      created = createViewer(host.current, size, speed);
    } catch (error) {
      // No WebGL here: the page goes on without its 3D view.
      console.warn('[PELLUX] 3D skin viewer unavailable', error);
      setFailed(true);
      return undefined;
    }
    animation.current = speed;
    current.current = created;
    setViewer(created);
    return () => {
      current.current = null;
      created.dispose();
      setViewer(null);
    };
  }, [host, size, reducedNow]);

  useEffect(() => {
    const speed = reduced ? null : IDLE_SPEED;
    if (!viewer || animation.current === speed) return;
    animation.current = speed;
    viewer.setAnimation(speed);
  }, [viewer, reduced]);

  useEffect(() => {
    // Every change makes older loads stale, even one that loads nothing.
    const ticket = ++loads.current;
    if (!viewer || !skinUrl) return;
    const model = modelOf(variant);
    loadSkinImage(skinUrl).then(
      (image) => {
        if (ticket === loads.current && current.current === viewer) viewer.loadSkin(image, model);
      },
      () => {
        // The model keeps the skin it had.
      },
    );
  }, [viewer, skinUrl, variant]);

  return { failed };
}

/** The skin drawn once by the shared off-screen viewer; the box keeps its size while it draws. */
function StillSkin({ skinUrl, variant }: { skinUrl: string; variant: string }) {
  const [picture, setPicture] = useState('');
  const model = modelOf(variant);
  useEffect(() => {
    if (!skinUrl) {
      setPicture('');
      return undefined;
    }
    let wanted = true;
    stillPicture(skinUrl, model).then(
      (png) => {
        if (wanted) setPicture(png);
      },
      () => {
        if (wanted) setPicture('');
      },
    );
    return () => {
      wanted = false;
    };
  }, [skinUrl, model]);
  return picture ? (
    <img className="skin-3d-still" src={picture} alt="" draggable={false} />
  ) : (
    <span className="skin-3d-still is-drawing" aria-hidden="true" />
  );
}

function LiveCanvas({ size, skinUrl, variant }: { size: ViewerSize; skinUrl: string; variant: string }) {
  const host = useRef<HTMLDivElement>(null);
  const { failed } = useLiveViewer(host, size, skinUrl, variant);
  if (failed) return <StillSkin skinUrl={skinUrl} variant={variant} />;
  // The viewer brings its own canvas (a parked one when there is one) and takes it away again.
  return <div ref={host} className="skin-3d-canvas-host" />;
}

/** True while the element is near the visible part of its scroller (always, without an observer). */
function useNearView(box: RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(typeof IntersectionObserver !== 'function');
  useEffect(() => {
    if (typeof IntersectionObserver !== 'function' || !box.current) return undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) setNear(entry.isIntersecting);
      },
      { rootMargin: '200px 0px' },
    );
    observer.observe(box.current);
    return () => observer.disconnect();
  }, [box]);
  return near;
}

/** A compact live viewer that holds its WebGL context only while in view and granted a slot. */
function LazyLiveSkin({ box, skinUrl, variant }: { box: RefObject<HTMLElement | null>; skinUrl: string; variant: string }) {
  const near = useNearView(box);
  const [granted, setGranted] = useState(false);
  useEffect(() => {
    if (!near) return undefined;
    const release = requestLiveSlot(() => setGranted(true));
    return () => {
      release();
      setGranted(false);
    };
  }, [near]);
  if (near && granted) return <LiveCanvas size={COMPACT_SIZE} skinUrl={skinUrl} variant={variant} />;
  return <StillSkin skinUrl={skinUrl} variant={variant} />;
}

export function SkinViewer3D({ skinUrl, variant, compact = false, interactive = !compact }: SkinViewer3DProps) {
  const box = useRef<HTMLDivElement>(null);
  let body;
  if (!interactive) body = <StillSkin skinUrl={skinUrl} variant={variant} />;
  else if (compact) body = <LazyLiveSkin box={box} skinUrl={skinUrl} variant={variant} />;
  else body = <LiveCanvas key="full" size={FULL_SIZE} skinUrl={skinUrl} variant={variant} />;
  return (
    <div ref={box} className={`skin-3d-stage real${compact ? ' compact' : ''}${interactive ? ' interactive' : ''}`}>
      {body}
      {!compact && (
        <div className="skin-3d-hint">
          <span aria-hidden="true">↔</span> Glisse pour tourner · molette pour zoomer
        </div>
      )}
    </div>
  );
}
