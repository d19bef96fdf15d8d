// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { resetServices } from '../app/services';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState, panelState, toastState } from '../stores/state.svelte';
import { type FakeShell, installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import { callUser } from './call-actions';
import PeopleHost from './PeopleHost.svelte';
import { startPeopleListeners } from './people-listeners.svelte';
import { installNoticeHandler } from '../notify/notices';
import { setNoticeHandler, startShellListeners } from '../stores/shell-listeners';
import { peopleState } from './people-state.svelte';
import { settle } from '../testing/settle';
import { snapshotOf, type Sketch } from '../testing/fixtures/records';

document.documentElement.dataset.motion = 'reduce';
const mounted: Array<Record<string, unknown>> = [];
function render() {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(PeopleHost, { target, props: {} }));
  flushSync();
}

function snap(extra: Sketch<Snapshot> = {}): Snapshot {
  return snapshotOf({
    me: '@me:x',
    users: { '@bob:x': { name: 'Bob' } },
    servers: [{ id: '!s', name: 'Alpha' }],
    channels: { '!s': [{ id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: ['@me:x'] }] },
    dms: [{ roomId: '!dm', userId: '@bob:x' }],
    groups: [],
    voice: null,
    friends: { friends: [{ userId: '@bob:x' }], incoming: [], outgoing: [] },
    ...extra,
  });
}

let shell: FakeShell;
beforeEach(() => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  shell = installFakeShell();
  appState.reload = async () => {};
  appState.snap = snap();
  appState.joining = null;
  toastState.toasts = [];
  panelState.busy = '';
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
const sent = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('calling a friend', () => {
  it('rings, then joins the room’s voice, and clears the join mark', async () => {
    await callUser('@bob:x');
    expect(sent('brelk_call')).toEqual([{ roomId: '!dm', action: 'ring', video: false }]);
    expect(sent('brelk_voice_join')).toEqual([{ roomId: 'voice:!dm', mic: null, speaker: null }]);
    expect(appState.scene).toBe('voice');
    expect(appState.joining).toBeNull();
  });

  it('joins without ringing when someone already waits in the room', async () => {
    appState.snap = snap({ dms: [{ roomId: '!dm', userId: '@bob:x', call: { users: ['@bob:x'], since: 1 } }] });
    await callUser('@bob:x');
    expect(sent('brelk_call')).toEqual([]);
    expect(sent('brelk_voice_join')).toHaveLength(1);
  });

  it('keeps a failed join for the voice view, but not "cancelled"', async () => {
    shell.fail('brelk_voice_join', 'livekit connect: refused');
    await callUser('@bob:x');
    expect(appState.joining).toEqual({ id: 'voice:!dm', error: 'livekit connect: refused' });
    shell.fail('brelk_voice_join', 'cancelled');
    await callUser('@bob:x');
    expect(appState.joining).toBeNull();
  });

  it('asks before leaving a server voice channel, and calls once confirmed', async () => {
    appState.snap = snap({ voice: { serverId: '!s', channelId: 'voice:!talk', streams: [] } });
    render();
    await callUser('@bob:x');
    expect(sent('brelk_call')).toEqual([]);
    expect(document.querySelector('[data-people-confirm]')?.textContent).toContain('Сейчас вы в голосовом «Talk».');
    document.querySelector<HTMLButtonElement>('[data-people-confirm-accept]')!.click();
    await settle();
    expect(sent('brelk_call')).toEqual([{ roomId: '!dm', action: 'ring', video: false }]);
  });
});

describe('the call banner and summaries', () => {
  it('answers an incoming call and joins its voice', async () => {
    appState.snap = snap({ call: { roomId: '!dm', peer: '@bob:x', incoming: true, group: null, video: false, encrypted: false } });
    render();
    expect(document.querySelector('[data-call-banner]')?.getAttribute('aria-label')).toBe('Bob звонит');
    expect(document.querySelector('[data-call-banner]')?.textContent).toContain('личный звонок, без шифрования');
    document.querySelector<HTMLButtonElement>('[data-call-answer]')!.click();
    await settle();
    expect(sent('brelk_call')).toEqual([{ roomId: '!dm', action: 'answer', video: false }]);
    expect(sent('brelk_voice_join')).toEqual([{ roomId: 'voice:!dm', mic: null, speaker: null }]);
  });

  it('cancels an outgoing call and leaves voice; the caller posts "missed" once', async () => {
    const stop = startPeopleListeners();
    appState.snap = snap({
      call: { roomId: '!dm', peer: '@bob:x', incoming: false, group: null, video: false, encrypted: true },
      voice: { serverId: '', channelId: 'voice:!dm', streams: [], members: [{ userId: '@me:x' }] },
    });
    await settle();
    render();
    expect(document.querySelector('[data-call-banner]')?.textContent).toContain('вызов… ждём ответа');
    document.querySelector<HTMLButtonElement>('[data-call-cancel]')!.click();
    await settle();
    expect(sent('brelk_call')).toEqual([{ roomId: '!dm', action: 'cancel', video: false }]);
    expect(shell.calls.some((c) => c.cmd === 'brelk_voice_leave')).toBe(true);
    appState.snap = snap({ call: null, voice: null });
    await settle();
    expect(sent('brelk_send')).toEqual([{ roomId: '!dm', text: '📞 Brelk call · missed', replyTo: null, mentions: null, thread: null }]);
    stop();
  });
});

describe('the people notices', () => {
  it('toasts a friend request with its action to the requests', async () => {
    installNoticeHandler(setNoticeHandler, () => true);
    const stop = startShellListeners();
    await settle();
    shell.emit('brelk://notice', { code: 'friend_request', args: { who: 'Bob', room: '!r' } });
    await settle();
    const toast = toastState.toasts.at(-1)!;
    expect(toast.text).toBe('Bob хочет добавить вас в друзья');
    toast.actions[0].run();
    expect(panelState.friendsTab).toBe('pending');
    expect(appState.scene).toBe('friends');
    stop();
  });
});
