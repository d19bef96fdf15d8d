// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { resetServices } from '../app/services';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState, panelState, toastState } from '../stores/state.svelte';
import { type FakeShell, installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import GroupDialog from './GroupDialog.svelte';
import GroupProfilePanel from './GroupProfilePanel.svelte';
import { peopleState } from './people-state.svelte';
import { settle } from '../testing/settle';
import { snapshotOf } from '../testing/fixtures/records';

document.documentElement.dataset.motion = 'reduce';
const mounted: Array<Record<string, unknown>> = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any, props: Record<string, unknown>) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(component, { target, props }));
  flushSync();
  return target;
}
const members10 = ['@me:x', ...Array.from({ length: 9 }, (_, i) => `@u${i}:x`)];

function snap(): Snapshot {
  return snapshotOf({
    me: '@me:x',
    users: { '@bob:x': { name: 'Bob' }, '@ann:x': { name: 'Ann' } },
    servers: [],
    channels: {},
    dms: [{ roomId: '!bob', userId: '@bob:x' }],
    groups: [
      { roomId: '!g', name: 'Trip', named: true, members: ['@me:x', '@bob:x'], creators: ['@me:x'] },
      { roomId: '!full', name: 'Big', members: members10, creators: ['@u0:x'] },
    ],
    voice: null,
    friends: { friends: [{ userId: '@bob:x' }, { userId: '@ann:x' }], incoming: [], outgoing: [] },
  });
}

let shell: FakeShell;
beforeEach(() => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  shell = installFakeShell();
  appState.reload = async () => {};
  appState.snap = snap();
  appState.scene = 'friends';
  toastState.toasts = [];
  panelState.busy = '';
  peopleState.confirm = null;
  peopleState.groupDialog = undefined;
  resetServices();
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  resetTransport();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  setLang('ru');
});
const click = (sel: string) => {
  document.querySelector<HTMLElement>(sel)!.click();
  flushSync();
};

describe('the group dialog', () => {
  it('opens the direct message for one friend without a name', async () => {
    peopleState.groupDialog = null;
    render(GroupDialog, { roomId: null });
    click('[data-candidate="@bob:x"]');
    expect(document.querySelector('[data-group-dialog-submit]')?.textContent?.trim()).toBe('Написать');
    click('[data-group-dialog-submit]');
    await settle();
    expect(shell.calls.map((c) => c.cmd)).not.toContain('brelk_group_create');
    expect(appState.dmId).toBe('!bob');
    expect(peopleState.groupDialog).toBeUndefined();
  });

  it('creates a group of two with its name, or the names as the placeholder', async () => {
    shell.answer('brelk_group_create', '!new');
    render(GroupDialog, { roomId: null });
    click('[data-candidate="@bob:x"]');
    click('[data-candidate="@ann:x"]');
    const name = document.querySelector<HTMLInputElement>('input[name=groupName]')!;
    expect(name.placeholder).toBe('Bob, Ann');
    click('[data-group-dialog-submit]');
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_group_create')?.args).toEqual({ users: ['@bob:x', '@ann:x'], name: null });
  });

  it('offers a friend request for a login nobody has, after 350 ms', async () => {
    vi.useFakeTimers();
    render(GroupDialog, { roomId: null });
    const search = document.querySelector<HTMLInputElement>('input[name=search]')!;
    search.value = 'newbie';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    vi.advanceTimersByTime(349);
    flushSync();
    expect(document.querySelector('[data-request-login]')).toBeNull();
    vi.advanceTimersByTime(1);
    flushSync();
    expect(document.querySelector('[data-request-login]')?.textContent).toContain('Добавить в друзья');
  });

  it('adds each picked friend to a group, and offers no one past its capacity', async () => {
    shell.answer('brelk_group_add', '@ann:x');
    render(GroupDialog, { roomId: '!g' });
    expect(document.querySelector('[data-candidate="@bob:x"]')).toBeNull(); // a member already
    expect(document.querySelector('.brelk-gdlg__hint')?.textContent?.trim()).toBe('Можно добавить ещё 8.');
    click('[data-candidate="@ann:x"]');
    click('[data-group-dialog-submit]');
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_group_add')?.args).toEqual({ roomId: '!g', who: '@ann:x' });
  });
});

describe('the group panel', () => {
  it('disables adding at 10 members, shows the note and offers no removal to a member who is no creator', () => {
    render(GroupProfilePanel, { group: snap().groups[1] });
    expect(document.querySelector<HTMLButtonElement>('[data-group-add]')!.disabled).toBe(true);
    expect(document.querySelector('.brelk-gpanel__note')?.textContent).toContain('Группа заполнена');
    expect(document.querySelector('[data-remove-member]')).toBeNull();
  });

  it('lets a creator remove others and renames on Enter', async () => {
    render(GroupProfilePanel, { group: snap().groups[0] });
    expect([...document.querySelectorAll<HTMLElement>('[data-remove-member]')].map((b) => b.dataset.removeMember)).toEqual(['@bob:x']);
    click('.brelk-gpanel__name');
    const field = document.querySelector<HTMLInputElement>('[data-group-rename]')!;
    expect(field.value).toBe('Trip');
    field.value = '  Trip 2 ';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(shell.calls.find((c) => c.cmd === 'brelk_group_rename')?.args).toEqual({ roomId: '!g', name: 'Trip 2' });
  });
});
