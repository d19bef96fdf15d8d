import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import { answerConfirmation, cancelConfirmations, confirmation, confirmDialog } from './confirm.svelte';
import { dndActive } from './cues';
import { closeSettings, openNoticeRoom, openRoom, openSettingsPage } from './navigation';
import { setFolded, setMembersPanel } from './panels';
import { startShellListeners } from './shell-listeners';
import type { Snapshot, StreamView } from './snapshot';
import { appState, loadHiddenBanners, panelState, toastState, viewState } from './state.svelte';
import { dismissToast, hideBanner, showToast } from './toasts';
import { sketch, snapshotOf } from '../testing/fixtures/records';

let storage: MemoryStorage;
let shell: FakeShell;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
  shell = installFakeShell();
  toastState.toasts = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetTransport();
  setLang('ru');
});

describe('toasts', () => {
  it('keeps the last four; a keyed toast replaces its predecessor', () => {
    const ids = [1, 2, 3, 4, 5].map((n) => showToast('info', `t${n}`, { key: `k${n}` }));
    expect(toastState.toasts.map((t) => t.text)).toEqual(['t2', 't3', 't4', 't5']);
    showToast('info', 'again', { key: 'k2' });
    expect(toastState.toasts.map((t) => t.text)).toEqual(['t3', 't4', 't5', 'again']);
    for (const id of ids) dismissToast(id);
  });

  it.each([
    ['action', () => showToast('info', 'x', { actions: [{ label: 'a', run() {} }] }), 9000],
    ['error', () => showToast('error', 'x'), 8000],
    ['plain', () => showToast('ok', 'x'), 4500],
    ['explicit', () => showToast('ok', 'x', { ttl: 1000 }), 1000],
  ])('%s toast lives its time', (_n, show, ttl) => {
    vi.useFakeTimers();
    const id = show();
    vi.advanceTimersByTime(ttl - 1);
    expect(toastState.toasts.some((t) => t.id === id)).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toastState.toasts.some((t) => t.id === id)).toBe(false);
  });

  it('ttl 0 stays until closed', () => {
    vi.useFakeTimers();
    const id = showToast('ok', 'x', { ttl: 0 });
    vi.advanceTimersByTime(60_000);
    expect(toastState.toasts.some((t) => t.id === id)).toBe(true);
    dismissToast(id);
  });
});

describe('hidden banners', () => {
  it('forgets a banner hidden eight days ago and keeps one hidden a minute ago', () => {
    const now = 10 * 86_400_000;
    storage.setItem('brelk.bannersHidden', JSON.stringify({ old: now - 8 * 86_400_000, fresh: now - 60_000 }));
    expect(loadHiddenBanners(now)).toEqual({ fresh: true });
  });
  it('an unreadable value gives an empty map', () => {
    storage.setItem('brelk.bannersHidden', 'nope');
    expect(loadHiddenBanners()).toEqual({});
  });
  it('hideBanner records the time and hides at once', () => {
    hideBanner('email', 1234);
    expect(toastState.hidden.email).toBe(true);
    expect(JSON.parse(storage.getItem('brelk.bannersHidden')!)).toEqual({ email: 1234 });
  });
});

describe('confirmations', () => {
  it('shows requests one after the other and ignores stale answers', async () => {
    const first = confirmDialog({ title: 'one' });
    const second = confirmDialog({ title: 'two' });
    const id1 = confirmation.current!.id;
    expect(confirmation.current!.title).toBe('one');
    answerConfirmation(id1, true);
    expect(confirmation.current!.title).toBe('two');
    answerConfirmation(id1, false);
    expect(confirmation.current!.title).toBe('two');
    answerConfirmation(confirmation.current!.id, false);
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(false);
    expect(confirmation.current).toBeNull();
  });
  it('cancel resolves every request with false', async () => {
    const a = confirmDialog({ title: 'a' });
    const b = confirmDialog({ title: 'b' });
    cancelConfirmations();
    await expect(Promise.all([a, b])).resolves.toEqual([false, false]);
    expect(confirmation.current).toBeNull();
  });
});

const SNAP = snapshotOf({
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob' } },
  servers: [{ id: '!s1', name: 'One' }, { id: '!s2', name: 'Two' }],
  channels: {
    '!s1': [
      { id: '!general', kind: 'text', name: 'general' },
      { id: 'voice:!talk', kind: 'voice', name: 'Talk' },
      { id: 'voice:!other', kind: 'voice', name: 'Other' },
    ],
    '!s2': [{ id: '!news', kind: 'text', name: 'news' }],
  },
  dms: [{ roomId: '!dm', userId: '@bob:x', unread: 0 }],
  groups: [{ roomId: '!grp', name: 'G' }],
  voice: { serverId: '!s1', channelId: 'voice:!talk', streams: [] },
});

describe('openRoom', () => {
  beforeEach(() => {
    appState.snap = structuredClone(SNAP);
    appState.scene = 'channels';
  });

  it.each([
    ['screen share in the call', [{ id: 's', source: 'screen' as const, owner: '@bob:x' }], 'screen'],
    ['camera only', [{ id: 'c', source: 'camera' as const, owner: '@bob:x' }], 'voice'],
  ])('the call channel with %s', (_n, streams, scene) => {
    appState.snap!.voice!.streams = sketch<StreamView[]>(streams);
    expect(openRoom('!talk')).toBe(true);
    expect(appState.scene).toBe(scene);
    expect(appState.serverId).toBe('!s1');
  });

  it('opens text channels, servers, DMs and groups', () => {
    expect(openRoom('!news')).toBe(true);
    expect([appState.serverId, appState.channelId, appState.scene, appState.chatOpen]).toEqual(['!s2', '!news', 'channels', true]);
    expect(openRoom('!s1')).toBe(true);
    expect([appState.serverId, appState.channelId]).toEqual(['!s1', '!general']);
    expect(openRoom('!grp')).toBe(true);
    expect([appState.serverId, appState.dmId, appState.scene]).toEqual([null, '!grp', 'dm']);
    expect(openRoom('!other')).toBe(true);
    expect([appState.serverId, appState.scene]).toEqual(['!s1', 'channels']);
  });

  it('an unknown id returns false and changes nothing', () => {
    const before = JSON.stringify(appState);
    expect(openRoom('!nope')).toBe(false);
    expect(JSON.stringify(appState)).toBe(before);
    appState.snap = null;
    expect(openRoom('!news')).toBe(false);
  });

  it('notice rooms open as text channels or servers', () => {
    openNoticeRoom('!general');
    expect([appState.serverId, appState.channelId, appState.scene]).toEqual(['!s1', '!general', 'channels']);
    openNoticeRoom('!s2');
    expect(appState.serverId).toBe('!s2');
  });

  it('settings remember the scene and return to the call when in one', () => {
    appState.scene = 'dm';
    openSettingsPage();
    expect(appState.scene).toBe('settings');
    closeSettings();
    expect(appState.scene).toBe('voice');
    appState.snap!.voice = null;
    appState.scene = 'settings';
    appState.back = 'settings';
    openSettingsPage();
    closeSettings();
    expect(appState.scene).toBe('channels');
  });

  it('moving between settings pages keeps where close returns, and close forgets the page', () => {
    appState.snap!.voice = null;
    appState.scene = 'dm';
    // The window's address, as the settings view reads and replaces it.
    const address = { href: 'http://page/', search: '' };
    vi.stubGlobal('location', address);
    vi.stubGlobal('history', {
      state: null,
      replaceState: (_state: unknown, _title: string, url: URL) => {
        address.href = url.href;
        address.search = url.search;
      },
    });
    openSettingsPage('account');
    openSettingsPage('notifications', { q: 'звук' });
    expect(location.search).toBe('?page=notifications&q=%D0%B7%D0%B2%D1%83%D0%BA');
    closeSettings();
    expect(appState.scene).toBe('dm');
    expect(location.search).toBe('');
  });
});

describe('shell listeners', () => {
  it('sends the core preferences back with the interface language', async () => {
    setLang('en');
    shell.answer('brelk_get_notify_prefs', { dnd: false, lang: 'ru', closeToTray: true });
    const stop = startShellListeners();
    await flush();
    expect(shell.last('brelk_core_prefs')!.args).toEqual({ prefs: { dnd: false, lang: 'en', closeToTray: true } });
    expect(toastState.prefs).toEqual({ dnd: false, lang: 'ru', closeToTray: true });
    stop();
  });

  it('a session end empties the snapshot and shows the sign-in', async () => {
    appState.snap = structuredClone(SNAP);
    appState.scene = 'voice';
    appState.joining = { id: 'x' };
    const stop = startShellListeners();
    await flush();
    shell.emit('brelk://session-ended', { soft: true });
    expect([appState.snap, appState.joining, appState.scene]).toEqual([null, null, 'login']);
    expect(toastState.sessionEnded).toEqual({ soft: true });
    shell.emit('brelk://prefs', { dnd: true });
    expect(toastState.prefs).toEqual({ dnd: true });
    expect(dndActive()).toBe(true);
    stop();
    expect(shell.count('brelk://prefs')).toBe(0);
  });
});

describe('panels', () => {
  it('stores the members and folded flags', () => {
    setMembersPanel(false);
    expect(panelState.members).toBe(false);
    expect(storage.getItem('brelk.members')).toBe('0');
    setFolded('voice', true);
    expect(viewState.folded.voice).toBe(true);
    expect(JSON.parse(storage.getItem('brelk.folded')!)).toMatchObject({ voice: true });
  });
});

describe('toast actions', () => {
  it('run, then dismiss the toast', async () => {
    const { runToastAction } = await import('./toasts');
    let ran = 0;
    const action = { label: 'Open', run: () => ran++ };
    const id = showToast('info', 'x', { actions: [action] });
    runToastAction(id, action);
    expect(ran).toBe(1);
    expect(toastState.toasts.some((t) => t.id === id)).toBe(false);
  });
});
