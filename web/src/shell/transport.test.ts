import { afterEach, describe, expect, it, vi } from 'vitest';
import { ipcTransport, readTextWith } from './transport';

afterEach(() => vi.unstubAllGlobals());

function stubFetch(response: Response) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => response);
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

describe('ipc transport', () => {
  it('posts JSON arguments to the command address and reads a JSON answer', async () => {
    const fetch = stubFetch(new Response('{"id":7,"mailbox":3}', { headers: { 'content-type': 'application/json' } }));
    await expect(ipcTransport.invoke('brelk_watch', { sid: 's' })).resolves.toEqual({ id: 7, mailbox: 3 });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('ipc://localhost/brelk_watch');
    expect(init.method).toBe('POST');
    expect(init.body).toBe('{"sid":"s"}');
    expect((init.headers as Record<string, string>)['content-type']).toBe('application/json');
  });

  it('reads null answers and empty JSON bodies as null', async () => {
    stubFetch(new Response('null', { headers: { 'content-type': 'application/json' } }));
    await expect(ipcTransport.invoke('brelk_logout')).resolves.toBeNull();
    stubFetch(new Response('', { headers: { 'content-type': 'application/json' } }));
    await expect(ipcTransport.invoke('brelk_logout')).resolves.toBeNull();
  });

  it('gives byte answers as a byte array, zero bytes included', async () => {
    stubFetch(new Response(new Uint8Array([1, 2, 3]), { headers: { 'content-type': 'application/octet-stream' } }));
    const bytes = await ipcTransport.invoke('brelk_frame', { id: 1, after: 0 });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...(bytes as Uint8Array)]).toEqual([1, 2, 3]);
    stubFetch(new Response(new Uint8Array(0), { headers: { 'content-type': 'application/octet-stream' } }));
    expect((await ipcTransport.invoke('brelk_frame', { id: 1, after: 0 })) as Uint8Array).toHaveLength(0);
  });

  it('rejects with the error text of a failed command', async () => {
    stubFetch(new Response('code:link_gone: ссылка больше не работает', { status: 500 }));
    await expect(ipcTransport.invoke('brelk_join_link', { link: 'x' })).rejects.toBe('code:link_gone: ссылка больше не работает');
    stubFetch(new Response('', { status: 404 }));
    await expect(ipcTransport.invoke('brelk_nope')).rejects.toBe('HTTP 404');
  });

  it('sends raw bodies with their headers', async () => {
    const fetch = stubFetch(new Response('null', { headers: { 'content-type': 'application/json' } }));
    await ipcTransport.invokeRaw('brelk_emoji_add', new Uint8Array([9]), { 'x-name': 'a%2Bb' });
    const [, init] = fetch.mock.calls[0];
    expect(init.headers).toEqual({ 'content-type': 'application/octet-stream', 'x-name': 'a%2Bb' });
    expect([...(init.body as Uint8Array)]).toEqual([9]);
  });
});

describe('shell events', () => {
  it('emit delivers JSON text or values to every listener until it unlistens', async () => {
    vi.stubGlobal('window', globalThis);
    const seen: unknown[] = [];
    const off = await ipcTransport.listen('brelk://update', (p) => seen.push(p));
    const emit = (globalThis as unknown as Window).__BRELK__!.emit;
    emit('brelk://update', '{"voice":null}');
    emit('brelk://update', { dnd: true });
    emit('brelk://update', 'not json');
    emit('brelk://update');
    emit('brelk://other', '{}');
    off();
    emit('brelk://update', '{}');
    expect(seen).toEqual([{ voice: null }, { dnd: true }, 'not json', null]);
  });

  it('a throwing handler does not stop the others', async () => {
    vi.stubGlobal('window', globalThis);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    const a = await ipcTransport.listen('brelk://notice', () => {
      throw new Error('boom');
    });
    const b = await ipcTransport.listen('brelk://notice', (p) => seen.push(p));
    (globalThis as unknown as Window).__BRELK__!.emit('brelk://notice', '1');
    expect(seen).toEqual([1]);
    expect(error).toHaveBeenCalled();
    a();
    b();
    error.mockRestore();
  });
});

describe('command address', () => {
  it('follows the base the shell marker names', async () => {
    vi.stubGlobal('window', { __BRELK_SHELL__: { label: 'main', ipc: 'brelk://localhost/ipc/' } });
    const fetch = stubFetch(new Response('null', { headers: { 'content-type': 'application/json' } }));
    await ipcTransport.invoke('brelk_logout');
    expect(fetch.mock.calls[0][0]).toBe('brelk://localhost/ipc/brelk_logout');
  });
});

describe('readers of JSON text', () => {
  const marked = (text: string) => ({ read: JSON.parse(text) as unknown });

  it('read the text of the named events and answers alone, until undone', async () => {
    vi.stubGlobal('window', globalThis);
    const seen: unknown[] = [];
    const offUpdate = await ipcTransport.listen('brelk://update', (p) => seen.push(p));
    const offOther = await ipcTransport.listen('brelk://other', (p) => seen.push(p));
    const emit = (globalThis as unknown as Window).__BRELK__!.emit;
    const json = (text: string) => new Response(text, { headers: { 'content-type': 'application/json' } });
    const undo = readTextWith(['brelk://update', 'brelk_snapshot'], marked);
    emit('brelk://update', '{"rev":1}');
    emit('brelk://update', { rev: 2 });
    emit('brelk://other', '{"rev":3}');
    stubFetch(json('{"rev":4}'));
    seen.push(await ipcTransport.invoke('brelk_snapshot'));
    stubFetch(json('{"rev":5}'));
    seen.push(await ipcTransport.invoke('brelk_view'));
    undo();
    emit('brelk://update', '{"rev":6}');
    stubFetch(json('{"rev":7}'));
    seen.push(await ipcTransport.invoke('brelk_snapshot'));
    offUpdate();
    offOther();
    expect(seen).toEqual([
      { read: { rev: 1 } }, { rev: 2 }, { rev: 3 }, { read: { rev: 4 } }, { rev: 5 }, { rev: 6 }, { rev: 7 },
    ]);
  });

  it('fail as JSON.parse fails: an event gets its text, an answer rejects', async () => {
    vi.stubGlobal('window', globalThis);
    const seen: unknown[] = [];
    const off = await ipcTransport.listen('brelk://update', (p) => seen.push(p));
    const undo = readTextWith(['brelk://update', 'brelk_snapshot'], marked);
    (globalThis as unknown as Window).__BRELK__!.emit('brelk://update', 'not json');
    stubFetch(new Response('{"rev":', { headers: { 'content-type': 'application/json' } }));
    await expect(ipcTransport.invoke('brelk_snapshot')).rejects.toThrow(SyntaxError);
    undo();
    off();
    expect(seen).toEqual(['not json']);
  });
});
