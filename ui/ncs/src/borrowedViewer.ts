// The 3D viewer that the launcher page lends to the editor it frames. The frame's document is made
// anew at every visit, and a WebGL context made with it would stay in the web process for good:
// the page keeps its viewers and lends one per visit. Without a lender the editor makes its own.

/** Where the framing page keeps its lender. */
export const VIEWER_LENDER = 'pelluxLendViewer';

export interface BorrowedViewer {
  readonly canvas: HTMLCanvasElement;
  /** Puts `width` × `height` RGBA pixels on the model, with or without its outer layer. */
  showPixels(pixels: Uint8ClampedArray, width: number, height: number, slim: boolean, outerLayer: boolean): void;
  /** The idle animation at `speed`; null stands the model still and draws it only on change. */
  setMotion(speed: number | null): void;
  /** Gives the viewer back; its canvas leaves the frame. */
  dispose(): void;
}

/** Lends a viewer drawing into a canvas it adds to `host`, starting with the given motion. */
export type ViewerLender = (host: HTMLElement, speed: number | null) => BorrowedViewer;

/** The framing page's lender, when there is one and it may be reached. */
export function viewerLender(): ViewerLender | null {
  try {
    if (window.parent === window) return null;
    const lender = (window.parent as unknown as Record<string, unknown>)[VIEWER_LENDER];
    return typeof lender === 'function' ? (lender as ViewerLender) : null;
  } catch {
    // Another origin frames the editor.
    return null;
  }
}
