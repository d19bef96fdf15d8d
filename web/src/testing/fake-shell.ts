// A double of the native shell for unit tests: records every call and answers
// from a table of handlers.
import { resetTransport, useTransport, type Handler, type Headers, type Transport } from '../shell/transport';

export interface Call {
  cmd: string;
  args?: Record<string, unknown>;
  body?: Uint8Array;
  headers?: Headers;
}

type Answer = (call: Call) => unknown;

export class FakeShell implements Transport {
  calls: Call[] = [];
  answers = new Map<string, Answer>();
  listeners = new Map<string, Set<Handler>>();
  /** When set, listen() registrations wait for release(). */
  holdListens = false;
  private held: Array<() => void> = [];

  answer(cmd: string, value: unknown | Answer): this {
    this.answers.set(cmd, typeof value === 'function' ? (value as Answer) : () => value);
    return this;
  }

  fail(cmd: string, text: string): this {
    return this.answer(cmd, () => {
      throw text;
    });
  }

  async invoke(cmd: string, args?: Record<string, unknown>) {
    const call = { cmd, args };
    this.calls.push(call);
    return this.reply(call);
  }

  async invokeRaw(cmd: string, body: Uint8Array, headers: Headers) {
    const call = { cmd, body, headers };
    this.calls.push(call);
    return this.reply(call);
  }

  private async reply(call: Call) {
    const answer = this.answers.get(call.cmd);
    return answer ? answer(call) : null;
  }

  listen(event: string, handler: Handler) {
    const register = () => {
      let set = this.listeners.get(event);
      if (!set) this.listeners.set(event, (set = new Set()));
      const entry: Handler = (p) => handler(p);
      set.add(entry);
      return () => void set.delete(entry);
    };
    if (!this.holdListens) return Promise.resolve(register());
    return new Promise<() => void>((resolve) => this.held.push(() => resolve(register())));
  }

  release() {
    this.holdListens = false;
    for (const go of this.held.splice(0)) go();
  }

  emit(event: string, payload?: unknown) {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload ?? null);
  }

  count(event: string) {
    return this.listeners.get(event)?.size ?? 0;
  }

  named(cmd: string) {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  last(cmd: string) {
    return this.named(cmd).at(-1);
  }
}

export function installFakeShell(): FakeShell {
  const fake = new FakeShell();
  useTransport(fake);
  return fake;
}

export { resetTransport };

export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
