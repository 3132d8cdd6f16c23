import { useEffect, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { EyeIcon } from '../components/icons';
import { useLatest } from '../hooks';
import { PERSONAL_PAGE, SERVER_PAGE } from './navigation';
import { initialOf, type ServerEntry } from './serverList';

const ORDER_ATTRIBUTE = 'data-server-order-key';
const GHOST_OFFSET_PX = 12;
const EDGE_SCROLL_ZONE_PX = 64;
const EDGE_SCROLL_STEP_PX = 18;

interface Ghost {
  entry: ServerEntry;
  x: number;
  y: number;
}

interface DragState {
  dragged: string | null;
  over: string | null;
  ghost: Ghost | null;
}

const NO_DRAG: DragState = { dragged: null, over: null, ghost: null };

export function ServerBadge({
  entry,
  size = 'normal',
}: {
  entry: Pick<ServerEntry, 'icon' | 'name' | 'accent'>;
  size?: 'normal' | 'small';
}) {
  return (
    <span className={`server-badge server-badge-${size}`} style={{ background: entry.accent }} aria-hidden="true">
      {entry.icon ? <img src={entry.icon} alt="" draggable={false} /> : initialOf(entry.name)}
    </span>
  );
}

interface ServerListProps {
  entries: ServerEntry[];
  reorderMode: boolean;
  currentPage: string;
  statusLine: (entry: ServerEntry) => string;
  onOpen: (entry: ServerEntry) => void;
  onHide: (key: string) => void;
  onReorder: (dragged: string, hovered: string) => void;
  /** The sidebar's scrolling server box, scrolled while a drag nears its edges. */
  scrollArea: RefObject<HTMLElement | null>;
}

export function ServerList({
  entries,
  reorderMode,
  currentPage,
  statusLine,
  onOpen,
  onHide,
  onReorder,
  scrollArea,
}: ServerListProps) {
  const [drag, setDrag] = useState<DragState>(NO_DRAG);
  const reorder = useLatest(onReorder);

  useEffect(() => setDrag(NO_DRAG), [reorderMode]);

  // Window listeners exist only while a drag runs.
  const dragged = drag.dragged;
  useEffect(() => {
    if (dragged === null) return undefined;
    const onMove = (event: PointerEvent) => {
      event.preventDefault();
      const { clientX: x, clientY: y } = event;
      setDrag((d) => (d.ghost ? { ...d, ghost: { ...d.ghost, x, y } } : d));
      const area = scrollArea.current;
      if (area) {
        const rect = area.getBoundingClientRect();
        if (y - rect.top < EDGE_SCROLL_ZONE_PX) area.scrollTop -= EDGE_SCROLL_STEP_PX;
        else if (rect.bottom - y < EDGE_SCROLL_ZONE_PX) area.scrollTop += EDGE_SCROLL_STEP_PX;
      }
      const hovered = document.elementFromPoint(x, y)?.closest(`[${ORDER_ATTRIBUTE}]`)?.getAttribute(ORDER_ATTRIBUTE);
      if (hovered && hovered !== dragged) {
        setDrag((d) => ({ ...d, over: hovered }));
        reorder.current(dragged, hovered);
      }
    };
    const onEnd = () => setDrag(NO_DRAG);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onEnd);
    window.addEventListener('pointercancel', onEnd);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onEnd);
      window.removeEventListener('pointercancel', onEnd);
    };
  }, [dragged, reorder, scrollArea]);

  const startDrag = (event: ReactPointerEvent, entry: ServerEntry) => {
    if (!reorderMode || event.button !== 0) return;
    event.preventDefault();
    setDrag({ dragged: entry.key, over: null, ghost: { entry, x: event.clientX, y: event.clientY } });
  };

  return (
    <>
      <ul className="server-list">
        {entries.map((entry) => {
          const classes = ['server-item'];
          if (currentPage === pageOf(entry)) classes.push('active');
          if (drag.dragged === entry.key) classes.push('dragging');
          if (drag.over === entry.key) classes.push('drag-over');
          if (reorderMode) classes.push('reordering');
          return (
            <li key={entry.key} className="server-row">
              <button
                type="button"
                className={classes.join(' ')}
                {...{ [ORDER_ATTRIBUTE]: entry.key }}
                aria-current={currentPage === pageOf(entry) ? 'page' : undefined}
                onPointerDown={(event) => startDrag(event, entry)}
                onClick={() => {
                  if (!reorderMode) onOpen(entry);
                }}
              >
                <ServerBadge entry={entry} />
                <span className="server-item-text">
                  <span className="server-item-name" title={entry.name}>
                    {entry.name}
                  </span>
                  <span className="server-item-status">{statusLine(entry)}</span>
                </span>
                {reorderMode && (
                  <span className="server-item-grip" aria-hidden="true">
                    ⋮⋮
                  </span>
                )}
              </button>
              {!reorderMode && (
                <button
                  type="button"
                  className="server-item-hide"
                  title="Masquer ce serveur"
                  aria-label="Masquer ce serveur"
                  onClick={() => onHide(entry.key)}
                >
                  <EyeIcon />
                </button>
              )}
            </li>
          );
        })}
      </ul>
      {drag.ghost && (
        <div
          className="server-drag-ghost"
          aria-hidden="true"
          style={{ left: drag.ghost.x + GHOST_OFFSET_PX, top: drag.ghost.y + GHOST_OFFSET_PX }}
        >
          <ServerBadge entry={drag.ghost.entry} size="small" />
          <span className="server-item-name">{drag.ghost.entry.name}</span>
          <span className="server-item-grip">⋮⋮</span>
        </div>
      )}
    </>
  );
}

/** The page an entry opens. */
export function pageOf(entry: ServerEntry): string {
  return entry.profile ? SERVER_PAGE + entry.profile.id : PERSONAL_PAGE + (entry.instance?.id ?? '');
}
