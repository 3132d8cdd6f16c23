// The one place that knows how the page and the core talk:
// - page to core: the WebKit message handler `pellux`, whose reply is one JSON text,
//   {"ok": <result>} or {"err": "<error text>"};
// - core to page: the core evaluates window.__pelluxEmit("<event>", <payload>).

export type CommandArgs = Record<string, unknown>;

export interface CoreEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: CoreEvent<T>) => void;

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __pelluxEmit?: (event: string, payload: unknown) => void;
  }
}

function readReply(text: unknown): unknown {
  if (typeof text !== 'string') throw new Error(`unexpected reply from the core: ${String(text)}`);
  const reply: unknown = JSON.parse(text);
  if (reply !== null && typeof reply === 'object') {
    if ('err' in reply) throw (reply as { err: unknown }).err;
    if ('ok' in reply) return (reply as { ok: unknown }).ok;
  }
  throw new Error(`unexpected reply from the core: ${text}`);
}

/** Calls a core command; resolves with its result or rejects with its error text. */
export async function invoke<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.pellux;
  if (!handler) throw new Error('the launcher core is not reachable from this page');
  const text = await handler.postMessage(JSON.stringify({ cmd, args }));
  return readReply(text) as T;
}

const listeners = new Map<string, Map<number, EventHandler>>();
let nextListenerId = 1;

/** Registers a handler for a core event; resolves with the listener id. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<number> {
  const id = nextListenerId++;
  let byId = listeners.get(event);
  if (!byId) {
    byId = new Map();
    listeners.set(event, byId);
  }
  byId.set(id, handler as EventHandler);
  return id;
}

/** Drops a listener; no delivery reaches it once this has been called. */
export async function unlisten(event: string, id: number): Promise<void> {
  const byId = listeners.get(event);
  if (!byId) return;
  byId.delete(id);
  if (byId.size === 0) listeners.delete(event);
}

function emit(event: string, payload: unknown): void {
  const byId = listeners.get(event);
  if (!byId) return;
  // A handler may unlisten (itself or others) while we deliver: walk a snapshot, re-check each.
  for (const [id, handler] of [...byId]) {
    if (!byId.has(id)) continue;
    try {
      handler({ event, id, payload });
    } catch (error) {
      console.error(`[PELLUX] handler of ${event} failed`, error);
    }
  }
}

window.__pelluxEmit = emit;
