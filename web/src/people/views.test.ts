// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { resetServices } from '../app/services';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState, panelState, toastState } from '../stores/state.svelte';
import { type FakeShell, installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import ConversationSideList from './ConversationSideList.svelte';
import FriendsPage from './FriendsPage.svelte';
import PeopleHost from './PeopleHost.svelte';
import RingTestButton from './RingTestButton.svelte';
import { prefs } from '../prefs/store.svelte';
import { peopleState } from './people-state.svelte';
import { messageUser } from './actions';
import { looseRoomItems } from './room-menu';
import { settle, settleViews } from '../testing/settle';
import { snapshotOf, type Sketch } from '../testing/fixtures/records';

document.documentElement.dataset.motion = 'reduce';
const mounted: Array<Record<string, unknown>> = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(component, { target, props: {} }));
  flushSync();
  return target;
}

function snap(extra: Sketch<Snapshot> = {}): Snapshot {
  return snapshotOf({
    me: '@me:x',
    users: { '@bob:x': { name: 'Bob', presence: 'online' }, '@ann:x': { name: 'Ann' } },
    servers: [],
    channels: {},
    dms: [],
    groups: [],
    voice: null,
    presenceKnown: true,
    friends: { friends: [{ userId: '@bob:x' }], incoming: [], outgoing: [] },
    ...extra,
  });
}

let shell: FakeShell;
beforeEach(() => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  shell = installFakeShell();
  shell.answer('brelk_snapshot', () => appState.snap);
  appState.reload = async () => {};
  appState.snap = snap();
  toastState.toasts = [];
  panelState.busy = '';
  panelState.friendsTab = 'online';
  panelState.addFriend = false;
  peopleState.confirm = null;
  resetServices();
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  resetTransport();
  vi.unstubAllGlobals();
  setLang('ru');
});

const input = (el: HTMLInputElement, value: string) => {
  el.value = value;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
};

describe('the friends page', () => {
  it('sends a request from the add box, names the user and switches to the requests', async () => {
    shell.answer('brelk_friend_add', { userId: '@ann:x', roomId: '!r' });
    const page = render(FriendsPage);
    page.querySelector<HTMLButtonElement>('[data-add-friend-toggle]')!.click();
    flushSync();
    input(page.querySelector('[data-add-friend] input')!, '  ann ');
    page.querySelector<HTMLFormElement>('[data-add-friend]')!.requestSubmit();
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_friend_add')?.args).toEqual({ who: 'ann' });
    expect(toastState.toasts.at(-1)?.text).toBe('Заявка отправлена: Ann');
    expect(panelState.friendsTab).toBe('pending');
  });

  it('shows a failure under the field, and typing clears it', async () => {
    shell.fail('brelk_friend_add', 'no such user');
    panelState.addFriend = true;
    const page = render(FriendsPage);
    input(page.querySelector('[data-add-friend] input')!, 'ghost');
    page.querySelector<HTMLFormElement>('[data-add-friend]')!.requestSubmit();
    await settle();
    expect(page.querySelector('[data-add-friend-error]')?.textContent).toBe(
      'Такого пользователя нет — проверьте имя (как при входе, например ulvik).',
    );
    input(page.querySelector('[data-add-friend] input')!, 'ghost2');
    expect(page.querySelector('[data-add-friend-error]')).toBeNull();
  });

  it('lists every friend under "Все друзья" while presence is unknown, and accepts requests', async () => {
    appState.snap = snap({ presenceKnown: false, users: { '@bob:x': { name: 'Bob', presence: 'offline' } } });
    const page = render(FriendsPage);
    expect(page.querySelector('.brelk-friends__sub')?.textContent).toBe('Все друзья — 1');
    appState.snap = snap({ friends: { friends: [], incoming: [{ userId: '@ann:x', roomId: '!req' }], outgoing: [] } });
    panelState.friendsTab = 'pending';
    flushSync();
    page.querySelector<HTMLButtonElement>('[data-incoming="!req"] [data-accept]')!.click();
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_friend_accept')?.args).toEqual({ roomId: '!req' });
  });

  it('sends nothing when messaging a user whose request is still pending', async () => {
    appState.snap = snap({ friends: { friends: [], incoming: [], outgoing: [{ userId: '@ann:x', roomId: '!o' }] } });
    await messageUser('@ann:x');
    expect(shell.calls.filter((c) => c.cmd === 'brelk_dm_open')).toEqual([]);
    expect(toastState.toasts.at(-1)?.text).toBe('Сначала дождитесь, когда примут заявку в друзья.');
  });
});

describe('the unfriend confirmation', () => {
  it('keeps the dialog open with the error, and closes on success', async () => {
    shell.fail('brelk_friend_remove', 'M_FORBIDDEN');
    render(PeopleHost);
    peopleState.confirm = { kind: 'unfriend', userId: '@bob:x' };
    flushSync();
    expect(document.querySelector('.zorv-dialog__title')?.textContent).toBe('Удалить Bob из друзей?');
    document.querySelector<HTMLButtonElement>('[data-people-confirm-accept]')!.click();
    await settle();
    expect(document.querySelector('[data-people-confirm] [role=alert]')?.textContent).toBe('Нет прав на это действие.');
    shell.answer('brelk_friend_remove', null);
    document.querySelector<HTMLButtonElement>('[data-people-confirm-accept]')!.click();
    await settle();
    expect(peopleState.confirm).toBeNull();
    expect(toastState.toasts.at(-1)?.text).toBe('Удалён из друзей');
  });
});

describe('the direct-message list', () => {
  it('pins up to eight chats and archives a pinned one after unpinning it', async () => {
    const dms = Array.from({ length: 9 }, (_, i) => ({ roomId: `!d${i}`, userId: '@bob:x', ts: 100 + i }));
    appState.snap = snap({ dms, favs: dms.slice(0, 8).map((d) => d.roomId) });
    const list = render(ConversationSideList);
    const row = list.querySelector<HTMLElement>('[data-conversation="!d8"]')!;
    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    flushSync();
    const items = (panelState.menu as { items: Array<{ label?: string; run?: () => void }> }).items;
    items.find((i) => i.label === 'Закрепить в списке')!.run!();
    await settle();
    expect(shell.calls.filter((c) => c.cmd === 'brelk_set_favourite')).toEqual([]);
    expect(toastState.toasts.at(-1)?.text).toBe('Закрепить можно до 8 чатов');

    list.querySelector<HTMLElement>('[data-conversation="!d0"]')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    flushSync();
    (panelState.menu as { items: Array<{ label?: string; run?: () => void }> }).items.find((i) => i.label === 'В архив')!.run!();
    await settle();
    expect(shell.calls.filter((c) => c.cmd === 'brelk_set_favourite' || c.cmd === 'brelk_set_archived').map((c) => c.args)).toEqual([
      { roomId: '!d0', on: false, order: null },
      { roomId: '!d0', on: true },
    ]);
  });

  it('brings an archived chat with a new unread message back by itself', async () => {
    localStorage.setItem('brelk.archivedAt', JSON.stringify({ '!a': 1000 }));
    appState.snap = snap({ dms: [{ roomId: '!a', userId: '@bob:x', ts: 5000, unread: 1 }], archived: ['!a'] });
    render(ConversationSideList);
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_set_archived')?.args).toEqual({ roomId: '!a', on: false });
  });
});

describe('rooms outside every server', () => {
  it('are left from their menu, a failure ignored', async () => {
    const [leave] = looseRoomItems('!loose') as Array<{ label: string; run: () => void }>;
    expect(leave.label).toBe('Покинуть комнату');
    shell.fail('brelk_group_leave', 'M_FORBIDDEN');
    leave.run();
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_group_leave')?.args).toEqual({ roomId: '!loose' });
    expect(toastState.toasts).toEqual([]);
  });
});

describe('the ring test', () => {
  it('plays at the ring volume, stays disabled while it runs and at volume 0', async () => {
    let finish: () => void = () => {};
    shell.answer('brelk_ring_test', () => new Promise<void>((resolve) => (finish = resolve)));
    prefs.notify.ringVolume = 55;
    const box = render(RingTestButton);
    const button = box.querySelector<HTMLButtonElement>('[data-ring-test]')!;
    button.click();
    await settle();
    expect(shell.calls.filter((c) => c.cmd === 'brelk_ring_test').map((c) => c.args)).toEqual([{ volume: 55 }]);
    expect(button.disabled).toBe(true);
    finish();
    await settle();
    expect(button.disabled).toBe(false);
    prefs.notify.ringVolume = 0;
    flushSync();
    expect(button.disabled).toBe(true);
    prefs.notify.ringVolume = 80;
  });
});

describe('the user card', () => {
  const card = () => document.querySelector<HTMLElement>('[data-user-card]');

  it('opens from a group member list and sends a friend request with "В друзья"', async () => {
    shell.answer('brelk_friend_add', { userId: '@ann:x', roomId: '!r' });
    render(PeopleHost);
    panelState.profile = { userId: '@ann:x' };
    await settleViews();
    expect(card()?.dataset.userCard).toBe('@ann:x');
    const add = card()!.querySelector<HTMLButtonElement>('[data-friend-button="none"]')!;
    expect(add.textContent?.trim()).toBe('В друзья');
    expect(add.title).toBe('Добавить в друзья');
    add.click();
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_friend_add')?.args).toEqual({ who: '@ann:x' });
    expect(toastState.toasts.at(-1)?.text).toBe('Заявка отправлена: Ann');
  });

  it('waits for an outgoing request, and says who the own user is', async () => {
    appState.snap = snap({ friends: { friends: [], incoming: [], outgoing: [{ userId: '@ann:x', roomId: '!o' }] } });
    render(PeopleHost);
    panelState.profile = { userId: '@ann:x' };
    await settleViews();
    const waiting = [...card()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Ждём ответа на заявку')!;
    expect(waiting.disabled).toBe(true);
    expect(waiting.title).toBe('Писать и звонить — после того, как примут заявку');
    expect(card()!.querySelector('[data-friend-button="outgoing"]')?.textContent?.trim()).toBe('Заявка');

    panelState.profile = { userId: '@me:x' };
    flushSync();
    expect(card()!.textContent).toContain('Это вы. Имя и фото — в Настройках → Учётная запись.');
    expect(card()!.querySelector('[data-friend-button]')).toBeNull();
  });

  it('offers a friend a message and a call, and closes from its button', async () => {
    render(PeopleHost);
    panelState.profile = { userId: '@bob:x' };
    await settleViews();
    const labels = [...card()!.querySelectorAll('button')].map((b) => b.textContent?.trim());
    expect(labels).toContain('Написать');
    expect(labels).toContain('Позвонить');
    expect(labels).toContain('В друзьях');
    card()!.querySelector<HTMLButtonElement>('button[aria-label="Закрыть"]')!.click();
    flushSync();
    expect(panelState.profile).toBeNull();
    expect(card()).toBeNull();
  });
});
