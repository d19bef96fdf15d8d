// The page's only door to the native shell. Everything above this module calls
// `invoke`, `invokeRaw` and `listen`; tests swap the transport for a double.
//
// Wire contract with the native shell:
// - a command is `POST ipc://localhost/<command>`; a JSON command sends its argument
//   object as `application/json`, a raw command sends the bytes as
//   `application/octet-stream` plus its `x-` headers;
// - a success answers 2xx with `application/json` (any JSON value, `null` included)
//   or with bytes of any other type; a failure answers a non-2xx status whose body
//   is the error text, and the promise rejects with that text;
// - events arrive as `window.__BRELK__.emit(eventName, payload)` evaluated by the
//   shell, `payload` being a JSON value or its JSON text;
// - the program's own pages are served from the `brelk:` scheme; a page may also be
//   marked with `window.__BRELK_SHELL__ = {label}` before any script runs (tests, other
//   shells), and the marker may name another command address base as `ipc`;
// - shell commands of the window and the application are `plugin:window|<op>` and
//   `plugin:app|<op>`, their single argument under `value`.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type Headers = Record<string, string>;
export type Handler = (payload: unknown) => void;
export type Unlisten = () => void;

export interface Transport {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  invokeRaw(cmd: string, body: Uint8Array, headers: Headers): Promise<unknown>;
  listen(event: string, handler: Handler): Promise<Unlisten>;
}

const DEFAULT_IPC_BASE = 'ipc://localhost/';

function ipcBase(): string {
  const marker = typeof window !== 'undefined' ? window.__BRELK_SHELL__ : undefined;
  return typeof marker?.ipc === 'string' && marker.ipc ? marker.ipc : DEFAULT_IPC_BASE;
}

type Registry = Map<string, Set<Handler>>;

interface BrelkGlobal {
  emit(event: string, payload?: unknown): void;
}

declare global {
  interface Window {
    __BRELK__?: BrelkGlobal;
    __BRELK_SHELL__?: { label?: string; ipc?: string };
  }
}

export type TextReader = (text: string) => unknown;

// How the JSON text of an event's payload or of a command's answer becomes its value, by the event's or
// the command's name: JSON.parse unless a reader was given for the name.
const textReaders = new Map<string, TextReader>();
const readerOf = (name: string): TextReader => textReaders.get(name) ?? JSON.parse;

/**
 * Reads the JSON text of the payloads of the events and of the answers of the commands named in `names`
 * with `read`, which gives what JSON.parse gives and fails as it fails.
 */
export function readTextWith(names: readonly string[], read: TextReader): Unlisten {
  for (const name of names) textReaders.set(name, read);
  return () => {
    for (const name of names) if (textReaders.get(name) === read) textReaders.delete(name);
  };
}

function decodePayload(event: string, payload: unknown): unknown {
  if (typeof payload !== 'string') return payload ?? null;
  try {
    return readerOf(event)(payload);
  } catch {
    return payload;
  }
}

/** The event registry behind `window.__BRELK__.emit`, created once per page. */
function registry(): Registry {
  const w = globalThis as unknown as Window & { __brelkRegistry?: Registry };
  if (w.__brelkRegistry) return w.__brelkRegistry;
  const handlers: Registry = new Map();
  w.__brelkRegistry = handlers;
  w.__BRELK__ = {
    emit(event: string, payload?: unknown) {
      const set = handlers.get(event);
      if (!set) return;
      const value = decodePayload(event, payload);
      for (const handler of [...set]) {
        try {
          handler(value);
        } catch (err) {
          console.error('shell event handler failed:', event, err);
        }
      }
    },
  };
  return handlers;
}

async function answer(cmd: string, response: Response): Promise<unknown> {
  if (!response.ok) {
    const text = await response.text().catch(() => '');
    throw text || `HTTP ${response.status}`;
  }
  const type = response.headers.get('content-type') ?? '';
  if (type.startsWith('application/json')) {
    const text = await response.text();
    return text.length ? readerOf(cmd)(text) : null;
  }
  return new Uint8Array(await response.arrayBuffer());
}

/** The real transport: custom-scheme requests and script-evaluated events. */
export const ipcTransport: Transport = {
  async invoke(cmd, args = {}) {
    const response = await fetch(ipcBase() + cmd, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(args),
    });
    return answer(cmd, response);
  },
  async invokeRaw(cmd, body, headers) {
    const response = await fetch(ipcBase() + cmd, {
      method: 'POST',
      headers: { 'content-type': 'application/octet-stream', ...headers },
      body: body as BodyInit,
    });
    return answer(cmd, response);
  },
  async listen(event, handler) {
    const handlers = registry();
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    // A wrapper per subscription, so the same function may listen twice.
    const entry: Handler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  },
};

let current: Transport = ipcTransport;

export function useTransport(transport: Transport): void {
  current = transport;
}

export function resetTransport(): void {
  current = ipcTransport;
}

export const invoke = (cmd: string, args?: Record<string, unknown>) => current.invoke(cmd, args);
export const invokeRaw = (cmd: string, body: Uint8Array, headers: Headers = {}) =>
  current.invokeRaw(cmd, body, headers);
export const listen = (event: string, handler: Handler) => current.listen(event, handler);

/** True inside one of the program's own windows, false in an ordinary browser. */
export function inShell(): boolean {
  if (typeof window === 'undefined') return false;
  return typeof window.__BRELK_SHELL__ === 'object' || window.location?.protocol === 'brelk:';
}

// Install the emit hook at load so events sent before the first listen are not an error.
if (typeof window !== 'undefined') registry();
