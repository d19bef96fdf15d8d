import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../testing/memory-storage';
import { FakeShell, installFakeShell, resetTransport } from '../testing/fake-shell';
import { defaultPrefs, mergePrefs } from './defaults';
import { normaliseBitrate, toProcessingV1, toProcessingV2 } from './migrations';

let storage: MemoryStorage;
let shell: FakeShell;

async function freshModules(init: Record<string, string> = {}) {
  storage = new MemoryStorage(init);
  vi.stubGlobal('localStorage', storage);
  vi.resetModules();
  shell = installFakeShell();
  const store = await import('./store.svelte');
  const state = await import('../stores/state.svelte');
  // The transport module was re-created by resetModules; install the double there too.
  (await import('../shell/transport')).useTransport(shell);
  return { ...store, ...state };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  resetTransport();
});

describe('mergePrefs', () => {
  it('keeps right types, drops wrong ones, keeps unknown plain values', () => {
    const merged = mergePrefs(defaultPrefs(), {
      stream: { fps: '30', res: '720' },
      appearance: { look: 'forest', layout: { x: 1 }, theme: 'light' },
      voice: { users: { '@a': [50, true] }, streams: [1, 2] },
      extra: [1],
      note: 'x',
    });
    expect(merged.stream.fps).toBe(60);
    expect(merged.stream.res).toBe('720');
    expect((merged.appearance as Record<string, unknown>).look).toBe('forest');
    expect('layout' in merged.appearance).toBe(false);
    expect(merged.appearance.theme).toBe('light');
    expect(merged.voice.users).toEqual({ '@a': [50, true] });
    expect(merged.voice.streams).toEqual({});
    expect('extra' in merged).toBe(false);
    expect((merged as Record<string, unknown>).note).toBe('x');
  });

  it('gives the defaults for a stored value that is not an object', () => {
    expect(mergePrefs(defaultPrefs(), 'junk')).toEqual(defaultPrefs());
  });
});

describe('voice migrations', () => {
  it.each([
    [100, 96], [80, 64], [56, 64], [48, 48], [1000, 192], [112, 96], [160, 128],
  ])('bitrate %i loads as %i', (stored, expected) => {
    expect(normaliseBitrate({ bitrate: stored })).toEqual({ bitrate: expected });
  });
  it('bitrate without a number follows the old quality', () => {
    expect(normaliseBitrate({ quality: 'high' })).toEqual({ bitrate: 128 });
    expect(normaliseBitrate(undefined)).toEqual({ bitrate: 64 });
  });
  it('moves old default processing to version 1 and then to the voice preset', () => {
    const old = { noise: 'standard', echo: true, agc: true, vadAuto: true, quality: 'standard' };
    const v1 = toProcessingV1(old);
    expect(v1).toEqual({ processingVersion: 1, echoAuto: true, vadEnabled: false, noise: 'off', agc: false });
    expect(toProcessingV2({ ...old, ...v1 })).toEqual({
      processingVersion: 2, noise: 'standard', agc: true, vadEnabled: true, vadAuto: true, bitrate: 64, echo: true, echoAuto: true,
    });
    expect(toProcessingV1({ processingVersion: 2 })).toEqual({});
    expect(toProcessingV2({ processingVersion: 2 })).toEqual({});
    expect(toProcessingV1(undefined)).toEqual({});
  });
});

describe('loadPrefs', () => {
  it('merges, migrates and saves at once', async () => {
    const { prefs } = await freshModules({
      'brelk.prefs': JSON.stringify({ voice: { bitrate: 100, processingVersion: 2 }, stream: { fps: '30' } }),
    });
    expect(prefs.voice.bitrate).toBe(96);
    expect(prefs.stream.fps).toBe(60);
    expect(JSON.parse(storage.map.get('brelk.prefs')!).voice.bitrate).toBe(96);
  });

  it('reads the older voice settings when there is no document, and saves nothing', async () => {
    const { prefs } = await freshModules({ 'brelk.voice': JSON.stringify({ mode: 'ptt', pttKey: 'KeyV' }) });
    expect(prefs.voice.mode).toBe('ptt');
    expect(prefs.voice.pttKey).toBe('KeyV');
    expect(storage.map.has('brelk.prefs')).toBe(false);
  });

  it('gives the defaults for unreadable JSON', async () => {
    const { prefs } = await freshModules({ 'brelk.prefs': '{oops' });
    expect(prefs.appearance.theme).toBe('dark');
  });
});

describe('setPrefs', () => {
  it('debounces slider saves and throttles the audio push', async () => {
    const { setPrefs } = await freshModules();
    const writes = storage.writes;
    for (let v = 100; v >= 40; v -= 5) {
      setPrefs('voice', { inputVolume: v });
      await vi.advanceTimersByTimeAsync(20);
    }
    const pushes = shell.named('brelk_audio_settings');
    expect(pushes.length).toBeGreaterThan(2);
    expect(pushes.length).toBeLessThanOrEqual(Math.ceil((13 * 20) / 50) + 1);
    expect(storage.writes).toBe(writes);
    await vi.advanceTimersByTimeAsync(300);
    expect(storage.writes).toBe(writes + 1);
    expect(JSON.parse(storage.map.get('brelk.prefs')!).voice.inputVolume).toBe(40);
    expect(shell.named('brelk_ptt')).toHaveLength(0);
  });

  it('re-sends the push-to-transmit key on a key change only in a call', async () => {
    const { setPrefs, appState } = await freshModules();
    setPrefs('voice', { mode: 'ptt', pttKey: 'KeyB' });
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.named('brelk_ptt')).toHaveLength(0);
    appState.snap = { voice: { channelId: 'voice:!r', streams: [] } } as never;
    setPrefs('voice', { pttKey: 'KeyC' });
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.last('brelk_ptt')!.args).toEqual({ key: 'KeyC' });
    setPrefs('voice', { noise: 'ai' });
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.named('brelk_ptt')).toHaveLength(1);
  });

  it('stores the push-to-transmit failure text', async () => {
    const { setPrefs, appState, audioUiState } = await freshModules();
    appState.snap = { voice: { channelId: 'voice:!r', streams: [] } } as never;
    shell.fail('brelk_ptt', 'code:recording_busy: занято');
    setPrefs('voice', { mode: 'ptt' });
    await vi.advanceTimersByTimeAsync(0);
    expect(audioUiState.pttError).toBe('занято');
  });

  it('sends one roaming record 1 s after the last of two changes', async () => {
    const { setPrefs, appState } = await freshModules();
    appState.snap = { me: '@a:x' } as never;
    setPrefs('notify', { dnd: true });
    await vi.advanceTimersByTimeAsync(500);
    setPrefs('notify', { desktop: false });
    await vi.advanceTimersByTimeAsync(999);
    expect(shell.named('brelk_set_account_settings')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    const sent = shell.named('brelk_set_account_settings');
    expect(sent).toHaveLength(1);
    const value = sent[0].args!.value as Record<string, any>;
    expect(value.v).toBe(1);
    expect(value.ts).toBe(1_000_000 + 500);
    expect(value.notify).toMatchObject({ dnd: true, desktop: false });
    expect(Object.keys(value)).toEqual(['v', 'ts', 'stream', 'privacy', 'notify', 'appearance']);
    expect(shell.last('brelk_core_prefs')!.args!.prefs).toMatchObject({ dnd: true, desktop: false });
  });

  it('sends nothing to the account while signed out', async () => {
    const { setPrefs } = await freshModules();
    setPrefs('privacy', { typing: false });
    await vi.advanceTimersByTimeAsync(2000);
    expect(shell.named('brelk_set_account_settings')).toHaveLength(0);
  });

  it('pushes the hotkeys and keeps their error text', async () => {
    const { setPrefs, audioUiState } = await freshModules();
    shell.answer('brelk_hotkeys', 'Ctrl+Shift+M');
    setPrefs('keys', { mute: 'Ctrl+M' });
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.last('brelk_hotkeys')!.args).toEqual({
      keys: { mute: 'Ctrl+M', deafen: 'Ctrl+Shift+D', stopShare: 'Ctrl+Shift+S', camera: '', disconnect: '' },
    });
    expect(audioUiState.hotkeys).toBe('Ctrl+Shift+M');
    shell.fail('brelk_hotkeys', 'hotkey taken');
    setPrefs('keys', { mute: 'Ctrl+N' });
    await vi.advanceTimersByTimeAsync(0);
    expect(audioUiState.hotkeys).toBe('');
    expect(audioUiState.hotkeysError).toBe('hotkey taken');
  });
});

describe('pullRoaming', () => {
  it('without a record sets roamTs to now and sends this device sections', async () => {
    const { pullRoaming, prefs, appState } = await freshModules();
    appState.snap = { me: '@a:x' } as never;
    shell.answer('brelk_account_settings', null);
    await pullRoaming();
    expect(prefs.roamTs).toBe(1_000_000);
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.named('brelk_set_account_settings')).toHaveLength(1);
    expect(shell.named('brelk_core_prefs')).toHaveLength(1);
    expect(shell.named('brelk_hotkeys')).toHaveLength(1);
  });

  it('a newer record replaces all four sections, missing keys falling back to defaults', async () => {
    const { pullRoaming, prefs } = await freshModules({
      'brelk.prefs': JSON.stringify({ roamTs: 5, notify: { dnd: true, ringVolume: 10 }, appearance: { theme: 'light' } }),
    });
    shell.answer('brelk_account_settings', { v: 1, ts: 10, notify: { ringVolume: 30 }, appearance: { lang: 'en' } });
    await pullRoaming();
    expect(prefs.roamTs).toBe(10);
    expect(prefs.notify.dnd).toBe(false);
    expect(prefs.notify.ringVolume).toBe(30);
    expect(prefs.appearance.theme).toBe('dark');
    expect(JSON.parse(storage.map.get('brelk.prefs')!).roamTs).toBe(10);
  });

  it('equal time stamps change nothing', async () => {
    const { pullRoaming, prefs } = await freshModules({ 'brelk.prefs': JSON.stringify({ roamTs: 7 }) });
    shell.answer('brelk_account_settings', { ts: 7, notify: { dnd: true } });
    await pullRoaming();
    await vi.advanceTimersByTimeAsync(2000);
    expect(prefs.notify.dnd).toBe(false);
    expect(shell.named('brelk_set_account_settings')).toHaveLength(0);
  });
});

describe('broken storage', () => {
  it('falls back to defaults and ignores writes', async () => {
    storage = new MemoryStorage();
    storage.broken = true;
    vi.stubGlobal('localStorage', storage);
    vi.resetModules();
    const { prefs, setPrefs } = await import('./store.svelte');
    expect(prefs.voice.bitrate).toBe(64);
    expect(() => setPrefs('stream', { fps: 30 })).not.toThrow();
  });
});
