// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import '../testing/quiet-motion';
import { answerConfirmation, cancelConfirmations, confirmation } from '../stores/confirm.svelte';
import { panelState } from '../stores/state.svelte';
import { isSep, isSlider, type MenuEntry, type MenuRecord } from '../menu/menu';
import ChatView from './ChatView.svelte';
import { snapshotOf } from '../testing/fixtures/records';
import { prefs } from '../prefs/store.svelte';
import { settleViews } from '../testing/settle';

const day = new Date(2026, 11, 18, 9, 0).getTime();
const ROOM = '!r:x';

let shell: FakeShell;
let view: Record<string, unknown> | null = null;
let target: HTMLElement;
const look = () => prefs.appearance as Record<string, unknown>;

function remount() {
  if (view) unmount(view);
  view = mount(ChatView, { target, props: { roomId: ROOM } });
  flushSync();
}

beforeEach(() => {
  // These tests press the buttons messages show under the mouse, which the settings turn on.
  look().hoverBar = true;
  shell = installFakeShell();
  shell.answer('brelk_history_more', { loaded: 0, more: false });
  shell.answer('brelk_room_perms', { pin: true, redact: false, room_mention: false });
  shell.answer('brelk_pins', [{ id: '$1', author: '@bob:x', text: 'hello @me', ts: day }]);
  setLang('en');
  appState.snap = snapshotOf({
    me: '@me:x',
    users: { '@bob:x': { name: 'Bob' }, '@me:x': { name: 'Me' } },
    servers: [],
    channels: {},
    dms: [],
    groups: [],
    voice: null,
    unreadFrom: { [ROOM]: '$3' },
    typing: { [ROOM]: ['@bob:x'] },
    messages: {
      [ROOM]: [
        { id: '$1', author: '@bob:x', text: 'hello @me', ts: day },
        { id: '$2', author: '@bob:x', text: '**bold**', html: '<strong>bold</strong>', ts: day + 1000 },
        { id: '$3', author: '@me:x', text: 'mine', ts: day + 2000, reactions: [{ emoji: '👍', count: 1, mine: false, who: ['@bob:x'] }] },
        { id: '$4', author: '@bob:x', text: 'answer', ts: day + 3000, replyTo: '$3', reply: { id: '$3', author: '@me:x', text: 'mine' }, edited: true },
        { id: 'brelk9', author: '@me:x', text: 'stuck', ts: day + 4000, local: true, status: 'failed', error: 'offline' },
      ],
    },
  });
  target = document.createElement('div');
  document.body.appendChild(target);
  view = mount(ChatView, { target, props: { roomId: ROOM } });
  flushSync();
});

afterEach(() => {
  delete look().hoverBar;
  delete look().layout;
  cancelConfirmations();
  if (view) unmount(view);
  target.remove();
  appState.snap = null;
  resetTransport();
});

const q = (css: string) => target.querySelector(css) as HTMLElement | null;

describe('ChatView', () => {
  it('shows grouped authors, the day and unread lines, HTML, replies, edits, reactions and typing', () => {
    expect(target.querySelectorAll('[data-row=day]')).toHaveLength(1);
    const order = [...target.querySelectorAll('[data-row]')].map((r) => (r as HTMLElement).dataset.row);
    expect(order).toEqual(['day', 'message', 'message', 'unread', 'message', 'message', 'message']);
    expect(q('[data-message-id="$1"] .brelk-msg__author')?.textContent).toBe('Bob');
    expect(q('[data-message-id="$2"] .brelk-msg__author')).toBeNull();
    expect(q('[data-message-id="$1"] .brelk-mention.is-me')?.textContent).toBe('@me');
    expect(q('[data-message-id="$2"] .brelk-msg__html strong')?.textContent).toBe('bold');
    expect(q('[data-message-id="$4"] [data-reply-to="$3"]')).not.toBeNull();
    expect(q('[data-message-id="$4"] .brelk-msg__edited')).not.toBeNull();
    expect(q('[data-message-id="$3"] [data-reaction="👍"]')?.classList.contains('is-mine')).toBe(false);
    expect(q('.brelk-chat__typing')?.textContent).toBe('Bob is typing…');
  });

  it('draws a conversation as the chat look says: own messages on the right in bubbles, all on the left in lines', () => {
    const own = () => q('[data-message-id="$3"]')!.classList;
    expect(q('.brelk-chat__list')!.dataset.layout).toBe('bubbles');
    expect([own().contains('is-bubble'), own().contains('is-own')]).toEqual([true, true]);
    expect(q('[data-message-id="$1"]')!.classList.contains('is-own')).toBe(false);
    look().layout = 'lines';
    remount();
    expect(q('.brelk-chat__list')!.dataset.layout).toBe('lines');
    expect(own().contains('is-bubble')).toBe(false);
  });

  it('keeps the message buttons in the context menu alone unless the hover buttons are on', () => {
    delete look().hoverBar;
    remount();
    expect(document.querySelectorAll('.brelk-msg__actions').length).toBe(0);
    q('[data-message-id="$1"]')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
    flushSync();
    const items = ((panelState.menu as MenuRecord | null)?.items ?? []).filter((i): i is MenuEntry => !isSep(i) && !isSlider(i));
    expect(items.map((i) => i.label)).toContain('Reply');
    panelState.menu = null;
    look().hoverBar = true;
    remount();
    expect(q('[data-message-id="$1"] .brelk-msg__actions [data-action=reply]')).not.toBeNull();
  });

  it('answers in reply mode with the mentions typed and toggles reactions', async () => {
    q('[data-message-id="$1"] [data-action=reply]')!.click();
    flushSync();
    expect(q('.brelk-composer')?.dataset.mode).toBe('reply');
    const field = q('textarea[name=composer]') as HTMLTextAreaElement;
    field.value = 'sure @bob  ';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    flushSync();
    await flush();
    expect(shell.last('brelk_send')?.args).toEqual({
      roomId: ROOM, text: 'sure @bob', replyTo: '$1', mentions: ['@bob:x'], thread: null,
    });
    expect(q('.brelk-composer')?.dataset.mode).toBe('new');

    q('[data-message-id="$3"] [data-reaction="👍"]')!.click();
    await flush();
    expect(shell.last('brelk_react')?.args).toEqual({ roomId: ROOM, target: '$3', key: '👍' });
  });

  it('edits the last own message from an empty composer and retries or discards a failed send', async () => {
    const field = q('textarea[name=composer]') as HTMLTextAreaElement;
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
    flushSync();
    expect(q('.brelk-composer')?.dataset.mode).toBe('edit');
    expect(field.value).toBe('mine');
    field.value = 'mine, fixed';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await flush();
    expect(shell.last('brelk_edit')?.args).toEqual({ roomId: ROOM, eventId: '$3', text: 'mine, fixed' });

    expect(q('[data-message-id=brelk9] .brelk-msg__error')?.textContent).toBe('offline');
    const [retry, drop] = [...target.querySelectorAll('[data-message-id=brelk9] .brelk-link')] as HTMLElement[];
    retry.click();
    drop.click();
    await flush();
    expect(shell.last('brelk_retry_send')?.args).toEqual({ id: 'brelk9' });
    expect(shell.last('brelk_discard')?.args).toEqual({ id: 'brelk9' });
  });

  it('pins from the menu and lists the pins of the room in the panel', async () => {
    await flush();
    flushSync();
    q('[data-message-id="$1"] [data-action=pin]')!.click();
    await flush();
    expect(shell.last('brelk_pin')?.args).toEqual({ roomId: ROOM, eventId: '$1', on: true });
    q('[data-action=pins]')!.click();
    await settleViews();
    await flush();
    flushSync();
    expect(shell.last('brelk_pins')?.args).toEqual({ roomId: ROOM });
    expect(q('[data-view=pins] [data-pinned-id="$1"]')?.textContent).toContain('hello @me');
    expect(q('[data-view=pins] [data-action=unpin]')).not.toBeNull();
  });

  it('draws a poll card whose click withdraws the other answer before voting', async () => {
    appState.snap = snapshotOf({
      ...appState.snap!,
      messages: {
        [ROOM]: [
          {
            id: '$p', author: '@bob:x', text: '📊 Lunch?', ts: day,
            poll: { q: 'Lunch?', a: ['pizza', 'soup'], multi: false },
            reactions: [{ emoji: '1️⃣', count: 2, mine: true, who: ['@me:x'] }],
          },
        ],
      },
    });
    flushSync();
    expect(q('[data-poll-answer="0"] [data-votes]')?.textContent).toBe('1');
    expect(q('[data-message-id="$p"] [data-reaction]')).toBeNull();
    q('[data-poll-answer="1"]')!.click();
    await flush();
    await flush();
    expect(shell.named('brelk_react').map((c) => (c.args as { key: string }).key)).toEqual(['1️⃣', '2️⃣']);
  });

  it('draws authors’ names in their name style', async () => {
    // Authors no other test has drawn: the page keeps each profile for five minutes.
    shell.answer('brelk_profile_extra', (c: { args?: Record<string, unknown> }) =>
      c.args?.userId === '@cat:x' ? { nameStyle: 'grad:#111111:#222222' } : { nameColor: '#3fbf7f' });
    appState.snap = snapshotOf({ ...appState.snap!, messages: { [ROOM]: [{ id: '$a', author: '@cat:x', text: 'hi', ts: day }, { id: '$b', author: '@dan:x', text: 'yo', ts: day + 600_000 }] } });
    flushSync();
    await flush();
    await flush();
    flushSync();
    const looks = [...target.querySelectorAll<HTMLElement>('.brelk-msg__author [data-name-style]')].map((n) => n.dataset.nameStyle);
    expect(looks).toEqual(['grad', 'colour']);
  });

  it('names the message a reply answers, in the page language when it is not among those loaded', () => {
    const gone = { id: '$r', author: '@bob:x', text: 're', ts: day, replyTo: '$gone', reply: { author: '', id: '$gone', text: ['Сообщение выше в истории', 'An earlier message'] } };
    appState.snap = snapshotOf({ ...appState.snap!, messages: { [ROOM]: [gone] } });
    flushSync();
    expect(q('[data-message-id="$r"] .brelk-msg__reply-text')?.textContent).toBe('An earlier message');
    setLang('ru');
    flushSync();
    expect(q('[data-message-id="$r"] .brelk-msg__reply-text')?.textContent).toBe('Сообщение выше в истории');
    appState.snap = snapshotOf({ ...appState.snap!, messages: { [ROOM]: [{ ...gone, reply: { author: '@me:x', id: '$3', text: 'mine' } }] } });
    flushSync();
    expect(q('[data-message-id="$r"] .brelk-msg__reply-text')?.textContent).toBe('mine');
  });

  it('offers to unlock the history on undecryptable messages only while recovery is incomplete here', async () => {
    appState.snap = snapshotOf({
      ...appState.snap!,
      recovery: 'incomplete',
      messages: { [ROOM]: [{ id: '$u', author: '@bob:x', text: '', ts: day, utd: true, utdFinal: true }, { id: '$ok', author: '@bob:x', text: 'fine', ts: day }] },
    });
    flushSync();
    expect(q('[data-message-id="$ok"] [data-action=unlock-history]')).toBeNull();
    q('[data-message-id="$u"] [data-action=unlock-history]')!.click();
    expect(appState.scene).toBe('recover');
    appState.snap = snapshotOf({ ...appState.snap!, recovery: 'enabled' });
    flushSync();
    expect(q('[data-action=unlock-history]')).toBeNull();
  });

  it('asks a poll from the dialog within its limits', async () => {
    q('[data-action=poll]')!.click();
    await settleViews();
    const fill = (css: string, value: string, index = 0) => {
      const input = document.querySelectorAll(css)[index] as HTMLInputElement;
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    fill('[data-view=pollDialog] input[name=poll-question]', ' Lunch? ');
    fill('[data-view=pollDialog] input[name=poll-answer]', 'pizza', 0);
    flushSync();
    const create = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Create') as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fill('[data-view=pollDialog] input[name=poll-answer]', 'soup', 1);
    flushSync();
    expect(create.disabled).toBe(false);
    create.click();
    await flush();
    expect(shell.last('brelk_send_poll')?.args).toEqual({ roomId: ROOM, poll: { q: 'Lunch?', a: ['pizza', 'soup'], multi: false } });
  });

  it('quotes a deleted answered message, translates the sticker preview and offers the jump', () => {
    const answers = [
      { id: '$gone', author: '@bob:x', text: '', ts: day, deleted: true },
      { id: '$st', author: '@bob:x', text: '', ts: day + 1, file: { name: 's.webp', kind: 'image', sticker: true } },
      { id: '$a1', author: '@me:x', text: 'a1', ts: day + 2, replyTo: '$gone', reply: { author: '@bob:x', id: '$gone', text: '🗑' } },
      { id: '$a2', author: '@me:x', text: 'a2', ts: day + 3, replyTo: '$st', reply: { author: '@bob:x', id: '$st', text: '🏷 Стикер' } },
    ];
    appState.snap = snapshotOf({ ...appState.snap!, messages: { [ROOM]: answers } });
    flushSync();
    const text = (id: string) => q(`[data-message-id="${id}"] .brelk-msg__reply-text`)?.textContent;
    expect([text('$a1'), text('$a2')]).toEqual(['Message deleted', '🏷 Sticker']);
    expect(q('[data-message-id="$a1"] [data-reply-to]')?.title).toBe('Jump to message');
    setLang('ru');
    flushSync();
    expect([text('$a1'), text('$a2')]).toEqual(['Сообщение удалено', '🏷 Стикер']);
    expect(q('[data-message-id="$a1"] [data-reply-to]')?.title).toBe('Перейти к сообщению');
  });

  it('writes in a thread: the text names the root, a reply inside it too, until cancelled', async () => {
    q('[data-message-id="$1"] [data-action=thread]')!.click();
    flushSync();
    expect(q('.brelk-composer')?.dataset.mode).toBe('thread');
    const field = q('textarea[name=composer]') as HTMLTextAreaElement;
    const type = (text: string) => {
      field.value = text;
      field.dispatchEvent(new Event('input', { bubbles: true }));
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      flushSync();
    };
    type('first in thread');
    await flush();
    expect(shell.last('brelk_send')?.args).toEqual({ roomId: ROOM, text: 'first in thread', replyTo: null, mentions: [], thread: '$1' });
    q('[data-message-id="$2"] [data-action=reply]')!.click();
    flushSync();
    type('answer in thread');
    await flush();
    expect(shell.last('brelk_send')?.args).toEqual({ roomId: ROOM, text: 'answer in thread', replyTo: '$2', mentions: [], thread: '$1' });
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    flushSync();
    expect(q('.brelk-composer')?.dataset.mode).toBe('new');
    type('outside');
    await flush();
    expect(shell.last('brelk_send')?.args).toMatchObject({ text: 'outside', thread: null });
  });

  it('a thread message starts the composer on its own root and the thread has no stickers', async () => {
    appState.snap = snapshotOf({ ...appState.snap!, messages: { [ROOM]: [{ id: '$t', author: '@bob:x', text: 'in', ts: day, thread: '$root' }] } });
    flushSync();
    expect(q('[data-message-id="$t"] [data-thread="$root"]')).not.toBeNull();
    q('[data-message-id="$t"] [data-action=thread]')!.click();
    flushSync();
    expect(q('.brelk-composer')?.dataset.thread).toBe('$root');
    q('[data-action=picker]')!.click();
    await settleViews();
    expect(q('[data-picker] [data-tab=stickers]')).toBeNull();
    expect(q('[data-picker] [data-tab=gif]')).not.toBeNull();
  });

  it('sends from the send button, silently from its menu, and offers a file for an over-long text', async () => {
    const field = q('textarea[name=composer]') as HTMLTextAreaElement;
    expect(field.hasAttribute('maxlength')).toBe(false);
    field.value = 'by button';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    q('[data-action=send]')!.click();
    await flush();
    expect(shell.last('brelk_send')?.args).toMatchObject({ text: 'by button', mentions: [] });

    field.value = 'quiet';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    q('[data-action=send]')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
    flushSync();
    const items = ((panelState.menu as MenuRecord | null)?.items ?? []).filter((i): i is MenuEntry => !isSep(i) && !isSlider(i));
    expect(items.map((i) => i.label)).toEqual(['Send without sound']);
    items[0].run!();
    await flush();
    expect(shell.last('brelk_send')?.args).toMatchObject({ text: 'quiet', mentions: ['@silent'] });

    const sends = shell.named('brelk_send').length;
    field.value = 'x'.repeat(30_001);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    flushSync();
    await flush();
    expect(shell.named('brelk_send')).toHaveLength(sends);
    expect(confirmation.current?.accept).toEqual(['Отправить файлом', 'Send as a file']);
    answerConfirmation(confirmation.current!.id, false);
    await flush();
    flushSync();
    expect(field.value).toHaveLength(30_001);

    field.value = 'y'.repeat(30_000);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await flush();
    expect(shell.named('brelk_send')).toHaveLength(sends + 1);
    expect(confirmation.current).toBeNull();
  });
});

describe('ChatView older history', () => {
  const remount = () => {
    if (view) unmount(view);
    view = mount(ChatView, { target, props: { roomId: ROOM } });
    flushSync();
  };
  const settle = async () => {
    for (let i = 0; i < 10; i++) await flush();
  };
  const scrollToTop = () => target.querySelector('.brelk-chat__list')!.dispatchEvent(new Event('scroll'));

  it('asks on while calls bring no message and older history remains, then stops at the room start', async () => {
    const answers = [
      { loaded: 0, more: true },
      { loaded: 0, more: true },
      { loaded: 0, more: true },
      { loaded: 2, more: true },
    ];
    shell.answer('brelk_history_more', () => answers.shift() ?? { loaded: 0, more: false });
    const before = shell.named('brelk_history_more').length;
    remount();
    await settle();
    expect(shell.named('brelk_history_more').length - before).toBe(4);

    // The call that brought messages ends the round; the next scroll goes on to the room's start.
    scrollToTop();
    await settle();
    expect(shell.named('brelk_history_more').length - before).toBe(5);
    scrollToTop();
    await settle();
    expect(shell.named('brelk_history_more').length - before).toBe(5);
  });

  it('asks nothing more once a call reaches the start with messages', async () => {
    shell.answer('brelk_history_more', { loaded: 3, more: false });
    const before = shell.named('brelk_history_more').length;
    remount();
    await settle();
    scrollToTop();
    await settle();
    expect(shell.named('brelk_history_more').length - before).toBe(1);
  });
});
