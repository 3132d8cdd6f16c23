// One fake `window.launcher` for every page test, built from the real bridge's own method list and
// typed by it: a renamed or removed bridge method fails the tests' type check.
import { createLauncher, type Launcher } from '../../src/bridge/launcher';

type AnyFn = (...args: never[]) => unknown;

export type CommandMethod = { [K in keyof Launcher]: K extends `on${string}` ? never : K }[keyof Launcher];
export type EventMethod = { [K in keyof Launcher]: K extends `on${string}` ? K : never }[keyof Launcher];
export type ArgsOf<K extends CommandMethod> = Parameters<Launcher[K]>;
export type PayloadOf<K extends EventMethod> = Parameters<Parameters<Launcher[K]>[0]>[0];

export interface Deferred {
  promise: Promise<unknown>;
  resolve: (value?: unknown) => void;
  /** Rejects with the core's error text, as the real bridge does. */
  reject: (text: string) => void;
  settled: boolean;
}

export function deferred(): Deferred {
  let resolve!: (value?: unknown) => void;
  let reject!: (text: string) => void;
  const promise = new Promise<unknown>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  const d: Deferred = {
    promise,
    settled: false,
    resolve: (value) => {
      d.settled = true;
      resolve(value);
    },
    reject: (text) => {
      d.settled = true;
      reject(text);
    },
  };
  return d;
}

type Responder = (...args: unknown[]) => unknown;

export class FakeLauncher {
  /** Every command call in order, with its arguments as passed to the method. */
  readonly calls: Array<{ method: CommandMethod; args: unknown[] }> = [];
  readonly launcher: Launcher;
  private readonly responders = new Map<CommandMethod, Responder>();
  private readonly pending = new Map<CommandMethod, Deferred[]>();
  private readonly listeners = new Map<EventMethod, Set<(payload: unknown) => void>>();

  constructor() {
    const methods: Record<string, AnyFn> = {};
    for (const name of Object.keys(createLauncher()) as Array<keyof Launcher>) {
      methods[name] = name.startsWith('on')
        ? (callback: never) => this.subscribe(name as EventMethod, callback as (payload: unknown) => void)
        : (...args: never[]) => this.call(name as CommandMethod, args);
    }
    this.launcher = methods as unknown as Launcher;
  }

  /** Every call of `method` resolves with `value`. */
  answer<K extends CommandMethod>(method: K, value: unknown): this {
    this.responders.set(method, () => value);
    return this;
  }

  /** Every call of `method` rejects with the core's error text. */
  reject<K extends CommandMethod>(method: K, text: string): this {
    this.responders.set(method, () => Promise.reject(text));
    return this;
  }

  /** Calls of `method` answer what `respond` returns (a value, or a promise settled later). */
  handle<K extends CommandMethod>(method: K, respond: (...args: ArgsOf<K>) => unknown): this {
    this.responders.set(method, respond as Responder);
    return this;
  }

  /** Calls of `method` stay open until the test settles them: `deferredCalls(method)`. */
  hold<K extends CommandMethod>(method: K): this {
    this.responders.set(method, () => {
      const d = deferred();
      this.pending.set(method, [...(this.pending.get(method) ?? []), d]);
      return d.promise;
    });
    return this;
  }

  deferredCalls<K extends CommandMethod>(method: K): Deferred[] {
    return this.pending.get(method) ?? [];
  }

  callsOf<K extends CommandMethod>(method: K): ArgsOf<K>[] {
    return this.calls.filter((c) => c.method === method).map((c) => c.args as ArgsOf<K>);
  }

  /** Delivers a core event to the views that follow it. */
  emit<K extends EventMethod>(method: K, payload: PayloadOf<K>): void {
    for (const listener of [...(this.listeners.get(method) ?? [])]) listener(payload);
  }

  listenerCount(method: EventMethod): number {
    return this.listeners.get(method)?.size ?? 0;
  }

  private call(method: CommandMethod, args: unknown[]): Promise<unknown> {
    this.calls.push({ method, args });
    const respond = this.responders.get(method);
    if (!respond) return Promise.reject(`no answer for ${method}`);
    try {
      return Promise.resolve(respond(...args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  private subscribe(method: EventMethod, callback: (payload: unknown) => void): () => void {
    const set = this.listeners.get(method) ?? new Set();
    this.listeners.set(method, set);
    set.add(callback);
    return () => set.delete(callback);
  }
}

/** A fresh fake, installed as `window.launcher`. */
export function installFakeLauncher(): FakeLauncher {
  const fake = new FakeLauncher();
  window.launcher = fake.launcher;
  return fake;
}
