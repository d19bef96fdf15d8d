// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { closePackEditor, editPack } from '../pickers/packs.svelte';
import { appState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import '../testing/quiet-motion';
import PackEditor from './PackEditor.svelte';
import { snapshotOf } from '../testing/fixtures/records';

vi.mock('./maker', () => ({
  makeSticker: vi.fn(async (file: File) => {
    if (file.name.startsWith('bad')) throw 'code:stk_open: Не удалось открыть файл — подойдут PNG, JPG, GIF, WebP, MP4 и WebM';
    return { full: new Blob([new Uint8Array(3)], { type: 'image/webp' }), small: new Blob([new Uint8Array(1)], { type: 'image/webp' }), width: 384, height: 216, animated: file.type === 'image/gif' };
  }),
  videoDuration: vi.fn(async () => 2),
}));

let shell: FakeShell;
let view: Record<string, unknown> | null = null;
let target: HTMLElement;
let items: { k: number; m: string }[] = [];
let full = false;

beforeEach(() => {
  items = [];
  full = false;
  shell = installFakeShell();
  let uploads = 0;
  shell.answer('brelk_media_upload', () => `mxc://x/u${++uploads}`);
  shell.answer('brelk_sticker_api', ({ args }: { args?: Record<string, unknown> }) => {
    const path = String(args?.path);
    const body = args?.body as Record<string, unknown>;
    if (path === 'my') return { own: [], added: [] };
    if (path === 'pack') return { id: 'new0123456', name: body.name, mine: true, items };
    if (path.endsWith('/item')) {
      if (full) throw 'code:pack_full: В наборе уже 120 стикеров';
      items = [...items, { k: items.length + 1, m: String(body.m) }];
      return { id: 'new0123456', name: 'x', mine: true, items };
    }
    return null;
  });
  setLang('en');
  appState.snap = snapshotOf({ me: '@me:x', users: {}, servers: [], channels: {}, dms: [], groups: [], voice: null, messages: {} });
  target = document.createElement('div');
  document.body.appendChild(target);
  view = mount(PackEditor, { target });
  editPack(null);
  flushSync();
});

afterEach(() => {
  closePackEditor();
  if (view) unmount(view);
  target.remove();
  appState.snap = null;
  resetTransport();
});

const settle = async () => {
  for (let i = 0; i < 30; i++) await flush();
  flushSync();
};

function drop(files: File[]) {
  const zone = document.querySelector('[data-action=add-stickers]') as HTMLElement;
  const event = new Event('drop', { bubbles: true, cancelable: true }) as Event & { dataTransfer: unknown };
  Object.defineProperty(event, 'dataTransfer', { value: { files } });
  zone.dispatchEvent(event);
}

describe('the pack editor', () => {
  it('creates the pack, then uploads both pictures of each sticker and adds it; other files are left out', async () => {
    expect(document.querySelector('.zorv-dialog')?.textContent).toContain('New sticker pack');
    drop([new File(['x'], 'cat.png', { type: 'image/png' }), new File(['x'], 'notes.txt', { type: 'text/plain' }), new File(['x'], 'dance.gif', { type: 'image/gif' })]);
    await settle();
    const api = shell.named('brelk_sticker_api').map((c) => c.args);
    expect(api[0]).toEqual({ path: 'pack', body: { name: 'My stickers' } });
    expect(api.filter((a) => String(a?.path).endsWith('/item')).map((a) => a?.body)).toEqual([
      { m: 'mxc://x/u1', p: 'mxc://x/u2', w: 384, h: 216, anim: false },
      { m: 'mxc://x/u3', p: 'mxc://x/u4', w: 384, h: 216, anim: true },
    ]);
    expect(shell.named('brelk_media_upload').map((c) => decodeURIComponent(c.headers!['x-mime']))).toEqual(['image/webp', 'image/webp', 'image/webp', 'image/webp']);
    expect(document.querySelectorAll('[data-pack-editor] [data-sticker]')).toHaveLength(2);
  });

  it('goes on after a failed file, names it, and stops the batch when the pack is full', async () => {
    drop([new File(['x'], 'bad.png', { type: 'image/png' }), new File(['x'], 'ok.png', { type: 'image/png' })]);
    await settle();
    expect([...document.querySelectorAll('.brelk-pack-editor__error')].map((e) => e.textContent)).toEqual(['bad.png: Couldn’t open this file — try PNG, JPG, GIF, WebP, MP4 or WebM']);
    expect(items).toHaveLength(1);
    full = true;
    drop([new File(['x'], 'a.png', { type: 'image/png' }), new File(['x'], 'b.png', { type: 'image/png' })]);
    await settle();
    expect(shell.named('brelk_sticker_api').filter((c) => String(c.args?.path).endsWith('/item'))).toHaveLength(2);
    expect([...document.querySelectorAll('.brelk-pack-editor__error')].map((e) => e.textContent)).toEqual(['a.png: This pack already has 120 stickers']);
  });
});
