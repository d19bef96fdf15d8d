import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { ServerView, Snapshot, StreamView } from '../stores/snapshot';
import { appState, toastState, viewState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import { askRestore } from './early-restore';
import { decideLayout, type LayoutInput } from './layout';
import {
  applyQueryScene, breadcrumb, handleJoinLink, linkJoinedText, loadSnapshot, mergeUpdate, resetRootForTests, rootState,
  startRoot, windowTitle,
} from './root.svelte';
import { sketch, snapshotOf, updateOf, type Sketch } from '../testing/fixtures/records';

const SNAP = snapshotOf({
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob' } },
  servers: [{ id: '!s1', name: 'One' }],
  channels: {
    '!s1': [
      { id: 'voice:!talk', kind: 'voice', name: 'Talk' },
      { id: '!general', kind: 'text', name: 'general', mentions: 2 },
    ],
  },
  dms: [{ roomId: '!dm', userId: '@bob:x', unread: 3 }],
  groups: [],
  voice: null,
});

let shell: FakeShell;
let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
  shell = installFakeShell();
  resetRootForTests();
  Object.assign(appState, { snap: null, scene: 'login', serverId: 'none:server', channelId: 'none:channel', dialog: null });
  viewState.overview = false;
  setLang('ru');
});
afterEach(() => {
  resetTransport();
  vi.unstubAllGlobals();
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await flush();
};

describe('start sequence', () => {
  it('without any session shows the sign-in and reports readiness once', async () => {
    shell.answer('brelk_restore', false).fail('brelk_snapshot', 'not logged in');
    const stop = startRoot(new URLSearchParams(''));
    await settle();
    expect(rootState.ready).toBe(true);
    expect(appState.snap).toBeNull();
    expect(appState.scene).toBe('login');
    expect(shell.named('brelk_ui_ready')).toHaveLength(1);
    shell.emit('brelk://ready');
    await settle();
    expect(shell.named('brelk_ui_ready')).toHaveLength(1);
    stop();
  });

  it.each([
    ['a refused token', 'session check: [401 / M_UNKNOWN_TOKEN] Unknown token', { soft: false }, 0],
    ['an unreachable server', 'session check: error sending request: Connection refused', null, 1],
  ])('a saved session that fails to restore with %s', async (_case, failure, ended, retries) => {
    vi.useFakeTimers();
    try {
      toastState.sessionEnded = null;
      shell.fail('brelk_restore', failure);
      startRoot(new URLSearchParams(''));
      for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(0);
      expect(rootState.ready).toBe(true);
      expect(appState.scene).toBe('login');
      // A refused session has ended: the sign-in view says so, and nothing is tried again.
      expect(toastState.sessionEnded).toEqual(ended);
      await vi.advanceTimersByTimeAsync(2500);
      expect(shell.named('brelk_restore')).toHaveLength(1 + retries);
    } finally {
      vi.useRealTimers();
    }
  });

  it('after a reload with an active session the probe is the load and leaves the sign-in scene', async () => {
    shell.answer('brelk_restore', false).answer('brelk_snapshot', structuredClone(SNAP)).answer('brelk_emails', []);
    startRoot(new URLSearchParams('scene=register'));
    await settle();
    const order = shell.calls.map((c) => c.cmd).filter((c) => ['brelk_restore', 'brelk_snapshot', 'brelk_ui_ready'].includes(c));
    expect(order).toEqual(['brelk_restore', 'brelk_snapshot', 'brelk_ui_ready']);
    expect(appState.scene).toBe('channels');
    expect([appState.serverId, appState.channelId]).toEqual(['!s1', '!general']);
    expect(rootState.noEmail).toBe(true);
    expect(shell.named('brelk_history').map((c) => c.args)).toEqual([]);
  });

  it.each([
    ['dm', 'dm', null, 'none:channel'],
    ['voice', 'voice', 'none:server', 'voice:none:call'],
    ['bogus', 'login', 'none:server', 'none:channel'],
  ])('the scene query %s', (q, scene, serverId, channelId) => {
    applyQueryScene(new URLSearchParams(`scene=${q}`));
    expect([appState.scene, appState.serverId, appState.channelId]).toEqual([scene, serverId, channelId]);
  });
});

describe('a restore the entry asked before the start', () => {
  it.each([
    ['restores the session', (s: FakeShell) => s.answer('brelk_restore', true), true, null],
    ['finds none saved', (s: FakeShell) => s.answer('brelk_restore', false).fail('brelk_snapshot', 'not logged in'), false, null],
    ['is refused', (s: FakeShell) => s.fail('brelk_restore', 'session check: [401 / M_UNKNOWN_TOKEN] Unknown token'), false, { soft: false }],
  ])('is the only restore, and the start goes on from its answer when it %s', async (_case, answers, signedIn, ended) => {
    toastState.sessionEnded = null;
    answers(shell.answer('brelk_snapshot', structuredClone(SNAP)).answer('brelk_emails', []));
    askRestore();
    expect(shell.named('brelk_restore')).toHaveLength(1);
    // The answer may come before the root view starts.
    await settle();
    const stop = startRoot(new URLSearchParams(''));
    await settle();
    expect(shell.named('brelk_restore')).toHaveLength(1);
    expect(appState.snap !== null).toBe(signedIn);
    expect(appState.scene).toBe(signedIn ? 'channels' : 'login');
    expect(toastState.sessionEnded).toEqual(ended);
    expect(rootState.ready).toBe(true);
    expect(shell.named('brelk_ui_ready')).toHaveLength(1);
    stop();
  });

  it('is asked once however often the entry asks', async () => {
    shell.answer('brelk_restore', true).answer('brelk_snapshot', structuredClone(SNAP)).answer('brelk_emails', []);
    askRestore();
    askRestore();
    const stop = startRoot(new URLSearchParams(''));
    await settle();
    const order = shell.calls.map((c) => c.cmd).filter((c) => ['brelk_restore', 'brelk_snapshot', 'brelk_ui_ready'].includes(c));
    expect(order).toEqual(['brelk_restore', 'brelk_snapshot', 'brelk_ui_ready']);
    stop();
  });
});

describe('update merging', () => {
  beforeEach(async () => {
    shell.answer('brelk_snapshot', structuredClone(SNAP));
    await loadSnapshot();
  });

  it('replaces only the keys of the payload', () => {
    const users = appState.snap!.users;
    mergeUpdate(updateOf({ voice: { serverId: '!s1', channelId: 'voice:!talk', streams: [] } }));
    expect(appState.snap!.voice!.channelId).toBe('voice:!talk');
    expect(appState.snap!.users).toEqual(users);
  });

  it('a whole record with one changed server keeps the page\'s objects of everything else', async () => {
    const held = appState.snap!;
    const [firstServer, ...otherServers] = held.servers;
    const { channels, users, dms } = held;
    const next = structuredClone(SNAP);
    next.servers[0].name = 'Renamed';
    mergeUpdate(updateOf({ ...next, rev: held.rev + 1 }));
    expect(appState.snap!.servers[0].name).toBe('Renamed');
    expect(appState.snap!.servers[0]).not.toBe(firstServer);
    otherServers.forEach((server, index) => expect(appState.snap!.servers[index + 1]).toBe(server));
    expect(appState.snap!.channels).toBe(channels);
    expect(appState.snap!.users).toBe(users);
    expect(appState.snap!.dms).toBe(dms);
    // The snapshot answer, equal but for the revision, keeps them too.
    const servers = appState.snap!.servers;
    shell.answer('brelk_snapshot', { ...structuredClone(next), rev: held.rev + 2 });
    await loadSnapshot();
    expect(appState.snap!.servers).toBe(servers);
    expect(appState.snap!.users).toBe(users);
  });

  it('a ready event with a snapshot held changes nothing', () => {
    const before = JSON.stringify(appState.snap);
    mergeUpdate(updateOf({}));
    expect(JSON.stringify(appState.snap)).toBe(before);
    expect(shell.named('brelk_snapshot')).toHaveLength(1);
  });

  it('switches voice to screen on a new screen stream and back when streams end; cameras never', () => {
    appState.scene = 'voice';
    const voice = (streams: Sketch<StreamView>[]) => ({ voice: { serverId: '!s1', channelId: 'voice:!talk', streams } });
    mergeUpdate(updateOf(voice([{ id: 'c', source: 'camera', owner: '@bob:x' }])));
    expect(appState.scene).toBe('voice');
    mergeUpdate(updateOf(voice([{ id: 'c', source: 'camera', owner: '@bob:x' }, { id: 's', source: 'screen', owner: '@bob:x' }])));
    expect(appState.scene).toBe('screen');
    mergeUpdate(updateOf(voice([{ id: 'c', source: 'camera', owner: '@bob:x' }])));
    expect(appState.scene).toBe('screen');
    mergeUpdate(updateOf(voice([])));
    expect(appState.scene).toBe('voice');
  });

  it('a snapshot answer built before an update that overtook it does not undo the update', async () => {
    let answer: (snap: unknown) => void = () => {};
    shell.answer('brelk_snapshot', () => new Promise((resolve) => (answer = resolve)));
    const loading = loadSnapshot();
    mergeUpdate(updateOf({ ...structuredClone(SNAP), rev: 8, dnd: true }));
    answer({ ...structuredClone(SNAP), rev: 7, dnd: false });
    await loading;
    expect(appState.snap!.dnd).toBe(true);
    shell.answer('brelk_snapshot', { ...structuredClone(SNAP), rev: 9, dnd: false });
    await loadSnapshot();
    expect(appState.snap!.dnd).toBe(false);
  });

  it('without a snapshot an update loads one, except on the sign-up and recovery key steps', async () => {
    appState.snap = null;
    appState.scene = 'recover';
    mergeUpdate(updateOf({ voice: null }));
    await settle();
    expect(shell.named('brelk_snapshot')).toHaveLength(1);
    appState.scene = 'register'; // the session started mid-sign-up; the recovery key is still to show
    mergeUpdate(updateOf({ recovery: 'disabled' }));
    await settle();
    expect(shell.named('brelk_snapshot')).toHaveLength(1);
    expect(appState.scene).toBe('register');
    appState.scene = 'login';
    mergeUpdate(updateOf({}));
    await settle();
    expect(shell.named('brelk_snapshot')).toHaveLength(2);
  });

  it('updates without a snapshot ask for one at a time, and for one more only when they came after it was asked for', async () => {
    appState.snap = null;
    appState.scene = 'login';
    const answers: Array<(snap: Snapshot) => void> = [];
    shell.answer('brelk_snapshot', () => new Promise<Snapshot>((resolve) => answers.push(resolve)));
    const asked = () => shell.named('brelk_snapshot').length - 1; // the one of beforeEach
    for (let i = 0; i < 5; i++) mergeUpdate(updateOf({ dnd: i % 2 === 0 }));
    await settle();
    expect(asked()).toBe(1);
    answers[0]({ ...structuredClone(SNAP), rev: 1 });
    await settle();
    expect(asked()).toBe(2);
    answers[1]({ ...structuredClone(SNAP), rev: 2 });
    await settle();
    expect(asked()).toBe(2);
    expect(appState.snap!.rev).toBe(2);
    mergeUpdate(updateOf({ rev: 3, dnd: true }));
    await settle();
    expect(asked()).toBe(2);
    expect(appState.snap!.dnd).toBe(true);
  });

  it.each([
    ['takes the snapshot the first update asked for', 'login', 1, 1],
    ['from the recovery key step, which that snapshot must not leave, asks one of its own', 'recover', 2, 2],
  ])('a reload while an update\'s snapshot is on its way %s', async (_case, scene, asked, rev) => {
    appState.snap = null;
    appState.scene = 'login';
    const answers: Array<(snap: Snapshot) => void> = [];
    shell.answer('brelk_snapshot', () => new Promise<Snapshot>((resolve) => answers.push(resolve)));
    const before = shell.named('brelk_snapshot').length;
    mergeUpdate(updateOf({ dnd: true }));
    await settle();
    appState.scene = scene as typeof appState.scene;
    const reloaded = loadSnapshot();
    await settle();
    answers[0]({ ...structuredClone(SNAP), rev: 1 });
    await settle();
    answers[1]?.({ ...structuredClone(SNAP), rev: 2 });
    await reloaded;
    expect(shell.named('brelk_snapshot').length - before).toBe(asked);
    expect(appState.snap!.rev).toBe(rev);
  });

  it('updates while the start restores the session ask for no snapshot of their own', async () => {
    appState.snap = null;
    resetRootForTests();
    let restored = (_value: boolean) => {};
    shell.answer('brelk_restore', () => new Promise<boolean>((resolve) => (restored = resolve)));
    shell.answer('brelk_snapshot', structuredClone(SNAP)).answer('brelk_emails', []);
    const asked = shell.named('brelk_snapshot').length;
    startRoot(new URLSearchParams(''));
    await settle();
    for (let i = 0; i < 5; i++) shell.emit('brelk://update', updateOf({ dnd: true }));
    await settle();
    expect(shell.named('brelk_snapshot').length - asked).toBe(0);
    restored(true);
    await settle();
    expect(shell.named('brelk_snapshot').length - asked).toBe(1);
    expect(appState.snap).not.toBeNull();
  });

  it('a snapshot an update asked for during sign-in does not replace the recovery key step reached meanwhile', async () => {
    appState.snap = null;
    appState.scene = 'login';
    let answer = (_snap: Snapshot) => {};
    shell.answer('brelk_snapshot', () => new Promise<Snapshot>((resolve) => (answer = resolve)));
    mergeUpdate({}); // the session started before the sign-in call answered
    await settle();
    appState.scene = 'recover'; // the sign-in's answer: the account's keys are still to come
    answer(structuredClone(SNAP));
    await settle();
    expect(appState.snap).toBe(null);
    expect(appState.scene).toBe('recover');
  });
});

describe('join links', () => {
  it('a link before sign-in waits in storage and opens the dialog after the first snapshot', async () => {
    await handleJoinLink('zorv-brelk://join/abc', true);
    expect(shell.named('brelk_take_join_link')).toHaveLength(1);
    expect(storage.getItem('brelk.pendingJoin')).toBe('zorv-brelk://join/abc');
    shell.answer('brelk_snapshot', structuredClone(SNAP));
    await loadSnapshot();
    expect(appState.dialog).toEqual({ kind: 'join', link: 'zorv-brelk://join/abc' });
    expect(storage.getItem('brelk.pendingJoin')).toBeNull();
  });

  it('link-joined texts name the server when known', async () => {
    shell.answer('brelk_snapshot', structuredClone(SNAP));
    await loadSnapshot();
    expect(linkJoinedText({ serverId: '!s1', name: 'Ann' })).toBe('Ann вошёл(а) по ссылке в «One»');
    setLang('en');
    expect(linkJoinedText({ serverId: '!zz', name: 'Ann' })).toBe('Ann joined with your link');
    expect(linkJoinedText({ serverId: '!s1', name: 'Ann' })).toBe('Ann joined with your link — “One”');
  });
});

describe('open-room requests', () => {
  it('an unknown room waits until an update brings it', async () => {
    shell.answer('brelk_snapshot', structuredClone(SNAP)).answer('brelk_take_open_room', '!later');
    await loadSnapshot();
    expect(rootState.pendingOpenRoom).toBe('!later');
    mergeUpdate(updateOf({ dms: [...SNAP.dms, { roomId: '!later', userId: '@bob:x' }] }));
    expect(rootState.pendingOpenRoom).toBe('');
    expect([appState.scene, appState.dmId]).toEqual(['dm', '!later']);
  });
});

describe('window title and breadcrumb', () => {
  beforeEach(async () => {
    shell.answer('brelk_snapshot', structuredClone(SNAP));
    await loadSnapshot();
  });

  it('counts mentions and unread conversations', () => {
    expect(windowTitle()).toBe('(5) Zorv Brelk — One');
    appState.serverId = null;
    appState.scene = 'dm';
    appState.dmId = '!dm';
    expect(windowTitle()).toBe('(5) Zorv Brelk — Bob');
    appState.scene = 'settings';
    expect(windowTitle()).toBe('Zorv Brelk');
  });

  it('crumbs a text channel and the overview', () => {
    expect(breadcrumb()).toEqual(['One', '#general']);
    viewState.overview = true;
    expect(breadcrumb()).toEqual(['One', 'Обзор']);
  });

  it('names the rooms outside servers in the page language', () => {
    const other = sketch<ServerView>({ id: 'other', name: ['Другие комнаты', 'Other rooms'], short: '#' });
    appState.snap = snapshotOf({ ...appState.snap!, servers: [...appState.snap!.servers, other], channels: { ...appState.snap!.channels, other: [{ id: '!misc', kind: 'text', name: 'misc' }] } });
    appState.serverId = 'other';
    appState.channelId = '!misc';
    expect(breadcrumb()).toEqual(['Другие комнаты', '#misc']);
    expect(windowTitle()).toBe('(5) Zorv Brelk — Другие комнаты');
    setLang('en');
    expect(breadcrumb()).toEqual(['Other rooms', '#misc']);
  });
});

describe('layout', () => {
  const base: LayoutInput = {
    width: 1600, serverView: true, overview: false, chatOpen: true, textChannel: true,
    members: true, membersDrawer: false, profileWanted: true, threadOpen: false,
  };
  it.each([
    [{ width: 1179 }, 'membersShown', false],
    [{ width: 1180 }, 'membersShown', true],
    [{ width: 1439, overview: true }, 'membersShown', false],
    [{ width: 1439, overview: true }, 'twoTabs', true],
    [{ width: 1440, overview: true }, 'membersShown', true],
    [{ width: 1440, overview: true }, 'twoTabs', false],
    [{ width: 719 }, 'narrow', true],
    [{ width: 720 }, 'narrow', false],
    [{ width: 1239 }, 'liveNow', false],
    [{ width: 1099 }, 'profilePanel', false],
    [{ width: 1100, threadOpen: true }, 'profilePanel', false],
    [{ width: 1313 }, 'voiceChatWhole', true],
    [{ width: 1314 }, 'voiceChatWhole', false],
    [{ width: 1000, membersDrawer: true }, 'drawer', true],
  ] as const)('%j gives %s = %s', (patch, key, value) => {
    expect(decideLayout({ ...base, ...patch })[key]).toBe(value);
  });
});

describe('shell events of the root', () => {
  it('open-room and join-link events carry the room id and the link', async () => {
    shell.answer('brelk_restore', true).answer('brelk_snapshot', structuredClone(SNAP));
    const stop = startRoot(new URLSearchParams(''));
    await settle();
    shell.emit('brelk://open-room', '!dm');
    expect([appState.scene, appState.dmId]).toEqual(['dm', '!dm']);
    expect(shell.named('brelk_take_open_room').length).toBeGreaterThanOrEqual(2);
    shell.emit('brelk://join-link', 'zorv-brelk://join/x');
    await settle();
    expect(appState.dialog).toEqual({ kind: 'join', link: 'zorv-brelk://join/x' });
    stop();
  });
});

describe('history preloading and scene fallbacks', () => {
  it('asks each room once, and again after a failure', async () => {
    const { preloadHistory, sceneFallbacks } = await import('./root.svelte');
    shell.answer('brelk_snapshot', structuredClone(SNAP));
    await loadSnapshot();
    appState.scene = 'channels';
    shell.fail('brelk_history', 'timed out');
    preloadHistory();
    await settle();
    expect(shell.named('brelk_history').map((c) => c.args!.roomId).sort()).toEqual(['!dm', '!general']);
    shell.answer('brelk_history', null);
    preloadHistory();
    await settle();
    preloadHistory();
    await settle();
    expect(shell.named('brelk_history')).toHaveLength(4);
    appState.channelId = 'voice:!talk';
    preloadHistory();
    expect(shell.named('brelk_history')).toHaveLength(4);

    // A direct call that ended returns to its conversation; the call timer follows the call.
    Object.assign(appState, { scene: 'voice', serverId: null, dmId: '!dm', joining: null });
    appState.snap = snapshotOf({ ...appState.snap!, voice: null });
    viewState.voiceSince = { id: 'voice:!dm', at: 1 };
    sceneFallbacks();
    expect(appState.scene).toBe('dm');
    expect(viewState.voiceSince).toBeNull();
    appState.snap = snapshotOf({ ...appState.snap!, voice: { serverId: '', channelId: 'voice:!dm', streams: [] } });
    sceneFallbacks();
    expect(viewState.voiceSince!.id).toBe('voice:!dm');
  });
});
