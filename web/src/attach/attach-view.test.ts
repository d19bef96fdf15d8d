// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import ChatView from '../chat/ChatView.svelte';
import { setLang } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { toastState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import '../testing/quiet-motion';
import { addFiles, trayOf, trays } from './tray.svelte';
import AttachHosts from './AttachHosts.svelte';
import { recordProgress } from './progress.svelte';
import { snapshotOf } from '../testing/fixtures/records';
import { settleViews } from '../testing/settle';

const ROOM = '!r:x';
const day = Date.UTC(2026, 11, 18, 9, 0);
const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const img = (id: string, ts: number, file: Record<string, unknown> = {}) => ({ id, author: '@bob:x', text: '', ts, file: { name: `${id}.png`, kind: 'image', mime: 'image/png', bytes: 10, size: '', album: 'alb', ...file } });

let shell: FakeShell;
let views: Record<string, unknown>[] = [];
let target: HTMLElement;

beforeEach(() => {
  (window as unknown as { __BRELK_SHELL__: object }).__BRELK_SHELL__ = {};
  shell = installFakeShell();
  shell.answer('brelk_history_more', { loaded: 0, more: false });
  shell.answer('brelk_room_perms', { pin: false, redact: false, room_mention: false });
  shell.answer('brelk_upload_limit', 1000);
  shell.answer('brelk_image', PNG);
  shell.answer('brelk_file_bytes', () => new TextEncoder().encode(Array.from({ length: 20 }, (_, i) => `line ${i}`).join('\n')));
  setLang('en');
  appState.snap = snapshotOf({
    me: '@me:x',
    users: { '@bob:x': { name: 'Bob' } },
    servers: [], channels: {}, dms: [], groups: [], voice: null,
    messages: {
      [ROOM]: [
        img('$a1', day), img('$a2', day + 1000), img('$a3', day + 2000),
        img('$s', day + 3000, { name: 'SPOILER_cat.png', album: null }),
        { id: '$v', author: '@bob:x', text: '', ts: day + 4000, file: { name: 'Голосовое сообщение.m4a', kind: 'audio', voice: true, duration: 3000, waveform: [0, 1024], bytes: 100 } },
        { id: '$t', author: '@bob:x', text: '', ts: day + 5000, file: { name: 'notes.txt', kind: 'file', mime: 'text/plain', bytes: 200 } },
        { id: 'brelk1', author: '@me:x', text: '', ts: day + 6000, local: true, status: 'sending', file: { name: 'big.zip', kind: 'file', bytes: 100, progress: 0 } },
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
  target.remove();
  appState.snap = null;
  trays[ROOM] = [];
  toastState.toasts = [];
  resetTransport();
});

const q = (css: string) => target.querySelector(css) as HTMLElement | null;
const file = (name: string, size: number, type = 'image/png') => new File([new Uint8Array(size)], name, { type });

describe('attachment views', () => {
  it('draws an album as one grid and the other attachments by kind', () => {
    expect(q('[data-album]')?.dataset.album).toBe('3');
    expect(q('[data-message-id="$a2"]')).toBeNull();
    expect([...target.querySelectorAll('[data-album] .brelk-album__tile')].map((t) => (t as HTMLElement).style.gridColumn)).toEqual(['span 2', 'span 2', 'span 2']);
    expect(q('[data-message-id="$s"] [data-spoiler=hidden]')).not.toBeNull();
    expect(q('[data-message-id="$v"] [data-voice] .brelk-voice__dot')).not.toBeNull();
    expect(q('[data-pending-file=brelk1]')?.textContent).toContain('uploading 0 %');
  });

  it('follows upload progress and reveals a spoiler on click', () => {
    recordProgress({ id: 'brelk1', sent: 50, total: 100 });
    flushSync();
    expect(q('[data-pending-file=brelk1]')?.textContent).toContain('uploading 50 %');
    (q('[data-message-id="$s"] .brelk-spoiler__cover') as HTMLButtonElement).click();
    flushSync();
    expect(q('[data-message-id="$s"] [data-spoiler=shown]')).not.toBeNull();
  });

  it('opens a text file inline folded to 14 lines', async () => {
    q('[data-file-card="$t"] [data-action=preview]')!.click();
    await flush();
    await flush();
    flushSync();
    expect(shell.last('brelk_file_bytes')?.args).toEqual({ roomId: ROOM, eventId: '$t' });
    expect(q('.brelk-file__preview')?.textContent?.split('\n')).toHaveLength(14);
    expect(q('.brelk-file__tools')?.textContent).toContain('Show all · 20 lines');
  });

  it('opens the viewer over the album and turns its pages with the keys', async () => {
    (q('[data-album] [data-image="$a2"]') as HTMLButtonElement).click();
    flushSync();
    await flush();
    await settleViews();
    expect(q('[data-image-viewer]')?.dataset.imageViewer).toBe('$a2');
    expect(q('.brelk-viewer__pos')?.textContent).toBe('2 of 3');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' }));
    flushSync();
    expect(q('[data-image-viewer]')?.dataset.imageViewer).toBe('$a3');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(q('[data-image-viewer]')).toBeNull();
  });
});

describe('the media panel', () => {
  it('counts the tabs over the loaded messages and says when one is empty', async () => {
    q('[data-action=media]')!.click();
    await settleViews();
    const tabs = [...target.querySelectorAll('[data-media-panel] [role=tab]')].map((t) => t.textContent?.trim());
    expect(tabs).toEqual(['Media 4', 'Files 1', 'Links 0', 'Voice 1']);
    expect(target.querySelectorAll('[data-media-panel] .brelk-media-panel__cell')).toHaveLength(4);
    (q('[data-media-panel] [data-tab=links]') as HTMLButtonElement).click();
    flushSync();
    expect(q('.brelk-media-panel__empty')?.textContent).toBe('Ссылок пока нет');
  });
});

describe('the composer tray', () => {
  it('skips files over the limit with their toast, then sends the rest one by one with the text after', async () => {
    await addFiles(ROOM, [file('a.png', 10), file('huge.png', 5000), file('b.png', 20), file('c.pdf', 5, 'application/pdf')]);
    flushSync();
    expect(trayOf(ROOM).map((i) => i.file.name)).toEqual(['a.png', 'b.png', 'c.pdf']);
    expect(toastState.toasts.map((t) => t.text)).toEqual(['“huge.png” is 4.9 KB — too big. The limit is 1000 B.']);
    expect(target.querySelectorAll('[data-tray-item]')).toHaveLength(3);
    (q('[data-tray-item="b.png"] [data-action=spoiler]') as HTMLButtonElement).click();
    flushSync();

    const field = q('textarea[name=composer]') as HTMLTextAreaElement;
    field.value = 'look';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    for (let i = 0; i < 10; i++) await flush();
    const sent = shell.named('brelk_send_file').map((c) => c.headers!);
    expect(sent.map((h) => [decodeURIComponent(h['x-name']), h['x-room'], h['x-mime']])).toEqual([
      ['a.png', ROOM, 'image/png'],
      ['SPOILER_b.png', ROOM, 'image/png'],
      ['c.pdf', ROOM, 'application/pdf'],
    ]);
    const album = JSON.parse(decodeURIComponent(sent[0]['x-extra'])).album;
    expect(album).toMatch(/^[0-9a-z]{10}$/);
    expect(JSON.parse(decodeURIComponent(sent[1]['x-extra']))).toEqual({ album });
    expect(sent[2]['x-extra']).toBeUndefined();
    expect(shell.last('brelk_send')?.args).toMatchObject({ roomId: ROOM, text: 'look', replyTo: null });
    expect(trayOf(ROOM)).toEqual([]);
  });

  it('puts the failed file and the rest back and keeps the text', async () => {
    let n = 0;
    shell.answer('brelk_send_file', () => {
      if (++n === 2) throw 'error sending request';
      return 'brelk2';
    });
    await addFiles(ROOM, [file('a.pdf', 1, 'application/pdf'), file('b.pdf', 1, 'application/pdf'), file('c.pdf', 1, 'application/pdf')]);
    const field = q('textarea[name=composer]') as HTMLTextAreaElement;
    field.value = 'words';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    for (let i = 0; i < 10; i++) await flush();
    flushSync();
    expect(trayOf(ROOM).map((i) => i.file.name)).toEqual(['b.pdf', 'c.pdf']);
    expect(field.value).toBe('words');
    expect(shell.named('brelk_send')).toEqual([]);
    expect(toastState.toasts.at(-1)).toMatchObject({ kind: 'warn', text: expect.stringContaining('Can’t reach the server') });
  });

  it('says files need the desktop program outside it', async () => {
    delete (window as unknown as { __BRELK_SHELL__?: object }).__BRELK_SHELL__;
    await addFiles(ROOM, [file('a.png', 1)]);
    expect(trayOf(ROOM)).toEqual([]);
    expect(toastState.toasts.at(-1)?.text).toBe('Files are available in the desktop app');
  });
});
