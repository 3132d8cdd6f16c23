// A fake of the page-to-core transport, for views that use it directly (the session-log console).
// Typed by the real module: `vi.mock('../src/bridge/transport', () => transportModule)`.
import type * as Transport from '../../src/bridge/transport';

type Handler = (event: Transport.CoreEvent) => void;

export const fakeTransport = {
  calls: [] as Array<{ cmd: string; args: Transport.CommandArgs }>,
  responders: new Map<string, (args: Transport.CommandArgs) => unknown>(),
  listeners: new Map<string, Map<number, Handler>>(),
  nextId: 1,

  reset() {
    this.calls = [];
    this.responders.clear();
    this.listeners.clear();
    this.nextId = 1;
  },

  /** Calls of `cmd` answer what `respond` returns; a thrown text or a rejected promise is a failure. */
  handle(cmd: string, respond: (args: Transport.CommandArgs) => unknown) {
    this.responders.set(cmd, respond);
  },

  emit(event: string, payload: unknown) {
    for (const [id, handler] of [...(this.listeners.get(event) ?? [])]) handler({ event, id, payload });
  },

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  },
};

export const transportModule: typeof Transport = {
  invoke: async <T,>(cmd: string, args: Transport.CommandArgs = {}) => {
    fakeTransport.calls.push({ cmd, args });
    const respond = fakeTransport.responders.get(cmd);
    if (!respond) throw `no answer for ${cmd}`;
    return (await respond(args)) as T;
  },
  listen: async <T,>(event: string, handler: Transport.EventHandler<T>) => {
    const id = fakeTransport.nextId++;
    const byId = fakeTransport.listeners.get(event) ?? new Map<number, Handler>();
    fakeTransport.listeners.set(event, byId);
    byId.set(id, handler as Handler);
    return id;
  },
  unlisten: async (event: string, id: number) => {
    fakeTransport.listeners.get(event)?.delete(id);
  },
};
