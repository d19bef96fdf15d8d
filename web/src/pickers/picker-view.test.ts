// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import AttachHosts from '../attach/AttachHosts.svelte';
import ChatView from '../chat/ChatView.svelte';
import { setLang } from '../lib/lang.svelte';
import { appState, toastState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import '../testing/quiet-motion';
import { viewsFetched } from '../app/lazy';
import { closePack } from './packs.svelte';
import { snapshotOf } from '../testing/fixtures/records';

const ROOM = '!r:x';
let shell: FakeShell;
let views: Record<string, unknown>[] = [];
let target: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  shell.answer('brelk_history_more', { loaded: 0, more: false });
  shell.answer('brelk_room_perms', { pin: false, redact: false, room_mention: false });
  shell.fail('brelk_gif_search', 'code:gifs_off: Поиск GIF на сервере Brelk ещё не подключён');
  shell.answer('brelk_sticker_api', ({ args }: { args?: Record<string, unknown> }) => {
    if (args?.path === 'my') return { own: [{ id: 'mine012345', name: 'Mine', owner: '@me:x', items: [{ k: 1, m: 'mxc://x/1', w: 200, h: 100 }] }], added: [] };
    throw 'code:pack_unknown: Такого набора нет — возможно, автор его удалил';
  });
  setLang('en');
  appState.snap = snapshotOf({
    me: '@me:x', users: {}, servers: [], channels: {}, dms: [], groups: [], voice: null,
    messages: {
      [ROOM]: [
        { id: '$g', author: '@bob:x', text: 'https://media.tenor.com/x/cat.gif', ts: 1 },
        { id: '$s', author: '@bob:x', text: 'Sticker gone012345/3', ts: 2, file: { name: 'sticker.webp', kind: 'image', sticker: true } },
      ],
    },
  });
  target = document.createElement('div');
  document.body.appendChild(target);
  views = [mount(ChatView, { target, props: { roomId: ROOM } }), mount(AttachHosts, { target })];
  flushSync();
});

afterEach(() => {
  for (const v of views) unmount(v);
  closePack();
  target.remove();
  appState.snap = null;
  resetTransport();
});

const q = (css: string) => target.querySelector(css) as HTMLElement | null;
// The picker and the sticker set dialog are fetched when first opened.
const settle = async () => {
  for (let i = 0; i < 6; i++) await flush();
  await viewsFetched();
  for (let i = 0; i < 6; i++) await flush();
  flushSync();
};

describe('pickers in the chat view', () => {
  it('shows GIF links as animations and service stickers as stickers whose gone pack says so', async () => {
    expect(q('[data-message-id="$g"] [data-gif="https://media.tenor.com/x/cat.gif"]')).not.toBeNull();
    expect(q('[data-message-id="$g"] .brelk-msg__text')).toBeNull();
    expect(q('[data-message-id="$s"] [data-sticker-message="gone012345"]')).not.toBeNull();
    (q('[data-message-id="$s"] [data-image]') as HTMLButtonElement).click();
    await settle();
    expect(shell.last('brelk_sticker_api')?.args).toEqual({ path: 'pack/gone012345', body: null });
    expect(document.querySelector('[data-pack-gone]')?.textContent).toBe('This pack is gone');
  });

  it('opens on the last tab, sends a picked sticker and keeps it as recent', async () => {
    localStorage.setItem('brelk.pick', 'stickers');
    q('[data-action=picker]')!.click();
    await settle();
    expect(q('[data-picker]')?.dataset.picker).toBe('stickers');
    (q('[data-sticker="Sticker mine012345/1"]') as HTMLButtonElement).click();
    await settle();
    expect(shell.last('brelk_sticker_send')?.args).toEqual({ roomId: ROOM, name: 'Sticker mine012345/1', mxc: 'mxc://x/1', w: 200, h: 100, mime: 'image/webp' });
    expect(JSON.parse(localStorage.getItem('brelk.stickers.recent.@me:x')!)).toEqual(['Sticker mine012345/1']);
    expect(q('[data-picker]')).toBeNull();
  });

  it('lists the sticker sets of the user\'s servers, the server in view first, and sends one as listed', async () => {
    const sticker = (name: string, url?: string) => ({ name, mxc: `mxc://x/${name}`, w: 0, h: 5000, mime: 'image/png', ...(url ? { url } : {}) });
    appState.snap = snapshotOf({
      ...appState.snap!,
      servers: [
        { id: '!other:x', name: 'Other', short: 'O', hue: 1, members: 1, online: 1, stickers: [sticker('wave')] },
        { id: '!empty:x', name: 'Empty', short: 'E', hue: 1, members: 1, online: 1, stickers: [] },
        { id: '!here:x', name: ['Здесь', 'Here'], short: 'H', hue: 1, members: 1, online: 1, stickers: [sticker('cat', 'data:image/png;base64,AA')] },
      ],
      channels: { '!here:x': [{ id: ROOM, name: 'general' }] },
    });
    localStorage.setItem('brelk.pick', 'stickers');
    q('[data-action=picker]')!.click();
    await settle();
    expect([...target.querySelectorAll<HTMLElement>('[data-server-stickers]')].map((h) => [h.dataset.serverStickers, h.textContent])).toEqual([
      ['!here:x', 'Here'],
      ['!other:x', 'Other'],
    ]);
    const cat = q('[data-server-sticker="cat"]') as HTMLButtonElement;
    expect(cat.title).toBe('cat');
    expect(cat.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,AA');
    cat.click();
    await settle();
    expect(shell.last('brelk_sticker_send')?.args).toEqual({ roomId: ROOM, name: 'cat', mxc: 'mxc://x/cat', w: 0, h: 5000, mime: 'image/png' });
    expect(q('[data-picker]')).toBeNull();
  });

  it('shows a failed sticker send with the classified error text', async () => {
    shell.fail('brelk_sticker_send', 'send sticker: error sending request: connection refused');
    localStorage.setItem('brelk.pick', 'stickers');
    q('[data-action=picker]')!.click();
    await settle();
    (q('[data-sticker="Sticker mine012345/1"]') as HTMLButtonElement).click();
    await settle();
    const toast = toastState.toasts.at(-1);
    expect(toast?.kind).toBe('warn');
    expect(toast?.text).not.toContain('send sticker');
    expect(toast?.details).toBe('send sticker: error sending request: connection refused');
  });

  it('says when GIF search is off and remembers the tab', async () => {
    q('[data-action=picker]')!.click();
    await settle();
    (q('[data-picker] [data-tab=gif]') as HTMLButtonElement).click();
    await settle();
    expect(q('[data-gif-error]')?.textContent).toMatch(/^GIF search is not set up on the Brelk server yet/);
    expect(localStorage.getItem('brelk.pick')).toBe('gif');
  });

  it('suggests emoji for a :word and Tab takes the first', async () => {
    const field = q('textarea[name=composer]') as HTMLTextAreaElement;
    field.value = 'hot :fire';
    field.setSelectionRange(9, 9);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    for (let i = 0; i < 40 && !q('[data-emoji-suggestions]'); i++) await settle();
    expect(q('[data-emoji-suggestions] button')?.textContent).toContain('🔥');
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
    flushSync();
    expect(field.value).toBe('hot 🔥');
    expect(q('[data-emoji-suggestions]')).toBeNull();
  });
});
