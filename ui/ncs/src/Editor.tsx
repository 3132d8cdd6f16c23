import { useCallback, useEffect, useRef, useState, type ChangeEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { record, redo, undo, newHistory, type Snapshot } from './history';
import { faces, SIZE, type Model } from './layout';
import { addSkinMessage, exportPngMessage } from './messages';
import { onFirstClick } from '../../src/hooks';
import { encodePng, importPng } from './png';
import { Preview } from './Preview';
import { fill, getPixel, hexToRgba, line, paint, rgbToHex, templatePixels, TRANSPARENT, type PaintOptions, type Pixels } from './texture';
import { loadWork, saveWork } from './work';

type Tool = 'pencil' | 'eraser' | 'fill' | 'eyedropper';

const TOOLS: Array<{ id: Tool; label: string }> = [
  { id: 'pencil', label: 'Pencil' },
  { id: 'eraser', label: 'Eraser' },
  { id: 'fill', label: 'Fill' },
  { id: 'eyedropper', label: 'Eyedropper' },
];

/** Zoomed view: texels of this many screen pixels. */
const ZOOM = 8;
const VIEW = SIZE * ZOOM;

function checker(context: CanvasRenderingContext2D, x: number, y: number) {
  const dark = (x + y) % 2 === 0;
  context.fillStyle = dark ? '#2a2d33' : '#363a41';
  context.fillRect(x * ZOOM, y * ZOOM, ZOOM, ZOOM);
}

/** Draws the zoomed texture: a checker under see-through texels, a grid and every face outlined. */
function drawView(canvas: HTMLCanvasElement, pixels: Pixels, model: Model, outerVisible: boolean) {
  const context = canvas.getContext('2d');
  if (!context) return;
  context.fillStyle = '#121316';
  context.fillRect(0, 0, VIEW, VIEW);
  const shown = faces(model).filter((face) => outerVisible || face.layer === 'inner');
  for (const face of faces(model)) {
    const { x, y, w, h } = face.rect;
    if (!shown.includes(face)) {
      context.fillStyle = '#1b1c20';
      context.fillRect(x * ZOOM, y * ZOOM, w * ZOOM, h * ZOOM);
      continue;
    }
    for (let j = y; j < y + h; j += 1) {
      for (let i = x; i < x + w; i += 1) {
        checker(context, i, j);
        const [r, g, b, a] = getPixel(pixels, i, j);
        if (a === 0) continue;
        context.fillStyle = `rgba(${r}, ${g}, ${b}, ${a / 255})`;
        context.fillRect(i * ZOOM, j * ZOOM, ZOOM, ZOOM);
      }
    }
  }
  context.strokeStyle = 'rgba(255, 255, 255, 0.07)';
  context.lineWidth = 1;
  context.beginPath();
  for (let k = 1; k < SIZE; k += 1) {
    context.moveTo(k * ZOOM + 0.5, 0);
    context.lineTo(k * ZOOM + 0.5, VIEW);
    context.moveTo(0, k * ZOOM + 0.5);
    context.lineTo(VIEW, k * ZOOM + 0.5);
  }
  context.stroke();
  context.strokeStyle = 'rgba(255, 255, 255, 0.45)';
  for (const face of shown) {
    const { x, y, w, h } = face.rect;
    context.strokeRect(x * ZOOM + 0.5, y * ZOOM + 0.5, w * ZOOM - 1, h * ZOOM - 1);
  }
}

function firstWork(): Snapshot {
  return loadWork() ?? { pixels: templatePixels(), model: 'CLASSIC' };
}

export function Editor() {
  const [work] = useState(firstWork);
  const pixels = useRef<Pixels>(work.pixels);
  const [model, setModel] = useState<Model>(work.model);
  const [version, setVersion] = useState(0);
  const [tool, setTool] = useState<Tool>('pencil');
  const [color, setColor] = useState('#3c8dde');
  const [outerVisible, setOuterVisible] = useState(true);
  const [mirror, setMirror] = useState(false);
  const [notice, setNotice] = useState('');
  const history = useRef(newHistory());
  const [, setHistoryVersion] = useState(0);
  const view = useRef<HTMLCanvasElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const stroke = useRef<{ before: Snapshot; last: [number, number]; changed: boolean } | null>(null);
  const modelNow = useRef(model);
  modelNow.current = model;

  const options = (): PaintOptions => ({ model: modelNow.current, mirror, outerHidden: !outerVisible });
  const current = (): Snapshot => ({ pixels: pixels.current, model: modelNow.current });

  const changed = useCallback(() => setVersion((v) => v + 1), []);

  // Redraw at most once a frame.
  useEffect(() => {
    const id = requestAnimationFrame(() => {
      if (view.current) drawView(view.current, pixels.current, model, outerVisible);
    });
    return () => cancelAnimationFrame(id);
  }, [version, model, outerVisible]);

  useEffect(() => {
    if (!saveWork({ pixels: pixels.current, model })) setNotice('Your work could not be kept: the page storage is full.');
  }, [version, model]);

  const commit = (before: Snapshot) => {
    record(history.current, before);
    setHistoryVersion((v) => v + 1);
    changed();
  };

  const restore = (snapshot: Snapshot | null) => {
    if (!snapshot) return;
    pixels.current = snapshot.pixels;
    modelNow.current = snapshot.model;
    setModel(snapshot.model);
    setHistoryVersion((v) => v + 1);
    changed();
  };
  const doUndo = () => restore(undo(history.current, current()));
  const doRedo = () => restore(redo(history.current, current()));
  const undoRef = useRef(doUndo);
  undoRef.current = doUndo;
  const redoRef = useRef(doRedo);
  redoRef.current = doRedo;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      if (key === 'z' && !event.shiftKey) undoRef.current();
      else if (key === 'y' || (key === 'z' && event.shiftKey)) redoRef.current();
      else return;
      event.preventDefault();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  const texelAt = (event: ReactPointerEvent<HTMLCanvasElement>): [number, number] => {
    const rect = event.currentTarget.getBoundingClientRect();
    const x = Math.floor(((event.clientX - rect.left) / rect.width) * SIZE);
    const y = Math.floor(((event.clientY - rect.top) / rect.height) * SIZE);
    return [Math.min(SIZE - 1, Math.max(0, x)), Math.min(SIZE - 1, Math.max(0, y))];
  };

  const brush = () => (tool === 'eraser' ? TRANSPARENT : hexToRgba(color));

  const onPointerDown = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    if (event.button !== 0) return;
    const [x, y] = texelAt(event);
    if (tool === 'eyedropper') {
      setColor(rgbToHex(getPixel(pixels.current, x, y)));
      setTool('pencil');
      return;
    }
    const before = { pixels: pixels.current.slice(), model: modelNow.current };
    if (tool === 'fill') {
      if (fill(pixels.current, x, y, hexToRgba(color), options())) commit(before);
      return;
    }
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const hit = paint(pixels.current, [[x, y]], brush(), options());
    stroke.current = { before, last: [x, y], changed: hit };
    if (hit) changed();
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLCanvasElement>) => {
    const active = stroke.current;
    if (!active) return;
    const [x, y] = texelAt(event);
    if (x === active.last[0] && y === active.last[1]) return;
    const hit = paint(pixels.current, line(active.last[0], active.last[1], x, y), brush(), options());
    active.last = [x, y];
    if (hit) {
      active.changed = true;
      changed();
    }
  };

  const endStroke = () => {
    const active = stroke.current;
    stroke.current = null;
    if (active?.changed) commit(active.before);
  };

  const chooseModel = (next: Model) => {
    if (next === modelNow.current) return;
    const before = current();
    modelNow.current = next;
    setModel(next);
    commit({ pixels: before.pixels.slice(), model: before.model });
  };

  const onImport = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    try {
      const imported = await importPng(file);
      const before = { pixels: pixels.current.slice(), model: modelNow.current };
      pixels.current = imported;
      setNotice('');
      commit(before);
    } catch (error) {
      setNotice(error instanceof Error ? error.message : String(error));
    }
  };

  const send = (kind: 'add' | 'export') => {
    const dataUrl = encodePng(pixels.current);
    const message = kind === 'add' ? addSkinMessage(dataUrl, modelNow.current) : exportPngMessage(dataUrl);
    window.parent.postMessage(message, '*');
  };

  const pressed = (on: boolean) => ({ 'aria-pressed': on, className: on ? 'on' : undefined });

  return (
    <div className="editor">
      <aside className="panel tools" aria-label="Tools">
        <h2>Tools</h2>
        <div className="tool-grid">
          {TOOLS.map((t) => (
            <button key={t.id} type="button" {...pressed(tool === t.id)} onClick={() => setTool(t.id)}>
              {t.label}
            </button>
          ))}
        </div>
        <label className="color-field">
          <span>Colour</span>
          <input type="color" value={color} onChange={(event) => setColor(event.target.value)} />
        </label>
        <h2>Model</h2>
        <div className="tool-grid">
          <button type="button" {...pressed(model === 'CLASSIC')} onClick={() => chooseModel('CLASSIC')}>
            Classic
          </button>
          <button type="button" {...pressed(model === 'SLIM')} onClick={() => chooseModel('SLIM')}>
            Slim
          </button>
        </div>
        <h2>View</h2>
        <div className="tool-column">
          <button type="button" {...pressed(outerVisible)} onClick={() => setOuterVisible((on) => !on)}>
            Outer layer
          </button>
          <button type="button" {...pressed(mirror)} onClick={() => setMirror((on) => !on)}>
            Mirror
          </button>
        </div>
        <h2>History</h2>
        <div className="tool-grid">
          <button type="button" onClick={doUndo} disabled={history.current.past.length === 0} title="Undo (Ctrl+Z)">
            Undo
          </button>
          <button type="button" onClick={doRedo} disabled={history.current.future.length === 0} title="Redo (Ctrl+Y)">
            Redo
          </button>
        </div>
        <h2>File</h2>
        <div className="tool-column">
          <button type="button" onClick={() => fileInput.current?.click()}>
            Import PNG
          </button>
          <input ref={fileInput} type="file" accept="image/png" hidden onChange={(event) => void onImport(event)} />
        </div>
        {notice && (
          <p className="notice" role="alert">
            {notice}
          </p>
        )}
      </aside>
      <main className="canvas-area">
        <canvas
          ref={view}
          className={`texture-view tool-${tool}`}
          width={VIEW}
          height={VIEW}
          aria-label="Skin texture"
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endStroke}
          onPointerCancel={endStroke}
          onLostPointerCapture={endStroke}
        />
      </main>
      <aside className="panel side">
        <Preview pixels={pixels.current} version={version} model={model} outerVisible={outerVisible} />
        <section className="save-tab" aria-labelledby="save-title">
          <h2 id="save-title">Save</h2>
          <button type="button" className="save-button" title="Add current skin to Pellux Launcher skin library." onClick={onFirstClick(() => send('add'))}>
            Add to Pellux Library
          </button>
          <button type="button" className="save-button" title="Export current skin as a PNG image file." onClick={() => send('export')}>
            Export Image (.png)
          </button>
        </section>
      </aside>
    </div>
  );
}
