import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { VIEWER_LENDER, type BorrowedViewer, type ViewerLender } from '../../ncs/src/borrowedViewer';
import { useAliveRef } from '../hooks';
import { errorText } from '../records';
import { lendViewer, STUDIO_SIZE } from '../skins/viewerEngine';
import type { ActiveAccountProps } from './accountPage';
import { decodeImageSize } from './skinStudio/decodeImage';
import {
  ADD_SKIN,
  appendToLibrary,
  EXPORT_PNG,
  exportFileName,
  STUDIO_TEXTS,
  studioEntry,
  studioMessage,
  TOAST_MS,
  type StudioMessage,
} from './skinStudio/host';
import './skinStudio/skinStudio.css';

const EDITOR_ADDRESS = '/ncs/index.html';

/**
 * Skin Studio: the embedded editor in a frame. Its two messages become a PNG export through the
 * core's save dialog and an addition to the active account's skin library.
 */
export function SkinStudioPage({ account }: ActiveAccountProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const [loaded, setLoaded] = useState(false);
  const [toast, setToast] = useState('');
  const uuid = account?.uuid ?? null;

  // Timers and late answers belong to the page's life, not to one account's listener.
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const alive = useAliveRef();
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  // The editor's 3D viewer comes from the page's shelves. A frame that goes takes no clean-up with
  // it, so the page takes its viewers back itself: before the frame leaves (a layout clean-up runs
  // before the frame is removed), and when the frame's document is gone (a reload of the frame).
  useLayoutEffect(() => {
    const lent = new Set<BorrowedViewer>();
    const giveBack = (viewer: BorrowedViewer) => {
      lent.delete(viewer);
      viewer.dispose();
    };
    const lend: ViewerLender = (host, speed) => {
      for (const viewer of lent) if (!viewer.canvas.ownerDocument.defaultView) giveBack(viewer);
      const viewer = lendViewer(host, STUDIO_SIZE, speed);
      lent.add(viewer);
      return { ...viewer, dispose: () => giveBack(viewer) };
    };
    const slot = window as unknown as Record<string, unknown>;
    slot[VIEWER_LENDER] = lend;
    return () => {
      if (slot[VIEWER_LENDER] === lend) delete slot[VIEWER_LENDER];
      for (const viewer of lent) giveBack(viewer);
    };
  }, []);

  useEffect(() => {
    // One listener per account: an addition goes to the account active when its message arrived.
    const show = (text: string) => {
      if (alive.current) setToast(text);
    };
    const startClearing = () => {
      if (!alive.current) return;
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setToast('');
      }, TOAST_MS);
      timers.current.add(timer);
    };

    const exportPng = async (message: StudioMessage) => {
      const path = await window.launcher.exportSkinPng(exportFileName(message.filename), message.dataUrl);
      if (path !== null && path !== undefined) show(STUDIO_TEXTS.exported);
    };

    const addSkin = async (message: StudioMessage) => {
      if (!uuid) {
        show(STUDIO_TEXTS.noAccount);
        return;
      }
      const size = await decodeImageSize(message.dataUrl);
      // The entry is still stored when the page has gone meanwhile: only the toast is dropped.
      appendToLibrary(uuid, studioEntry(message, size));
      show(STUDIO_TEXTS.added);
    };

    const handle = async (message: StudioMessage) => {
      try {
        if (message.type === EXPORT_PNG) await exportPng(message);
        else if (message.type === ADD_SKIN) await addSkin(message);
      } catch (error) {
        show(STUDIO_TEXTS.errorPrefix + errorText(error));
      }
      startClearing();
    };

    const onMessage = (event: MessageEvent) => {
      // Only our own frame speaks for the editor; other windows' messages are not looked at.
      if (!frame.current || event.source !== frame.current.contentWindow) return;
      const message = studioMessage(event.data);
      if (message) void handle(message);
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [uuid, alive]);

  return (
    <section className="ncs-local-page ncs-local-page-full">
      <div className="ncs-local-shell ncs-local-shell-full">
        <iframe
          ref={frame}
          className="ncs-local-frame"
          src={EDITOR_ADDRESS}
          title="Éditeur Skin Studio"
          allow="clipboard-read; clipboard-write"
          onLoad={() => setLoaded(true)}
        />
        {!loaded && (
          <div className="ncs-local-loading">
            <strong>{STUDIO_TEXTS.loading}</strong>
          </div>
        )}
        {toast && (
          <div className="ncs-safe-toast" role="status">
            {toast}
          </div>
        )}
      </div>
    </section>
  );
}
