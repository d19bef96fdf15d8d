// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { answerConfirmation, cancelConfirmations, confirmation } from '../stores/confirm.svelte';
import { appState, toastState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { fixtureSnapshot } from '../testing/fixtures/snapshot';
import { MemoryStorage } from '../testing/memory-storage';
import { etaText, metaLine, percentOf, remainingSecs, SpeedMeter, speedLine } from './progress';
import {
  announceNewVersion, checkForUpdates, installUpdate, MINUTE, requestUpdate, resetUpdateState, scheduleUpdateChecks, updateState,
} from './update.svelte';
import { snapshotOf } from '../testing/fixtures/records';

let shell: FakeShell;
let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
  shell = installFakeShell();
  resetUpdateState();
  toastState.toasts = [];
  appState.snap = fixtureSnapshot();
  setLang('en');
});
afterEach(() => {
  cancelConfirmations();
  resetTransport();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setLang('ru');
});
const settle = async () => {
  for (let i = 0; i < 5; i++) await flush();
};

describe('checkForUpdates', () => {
  it('takes an answer with an update', async () => {
    shell.answer('brelk_update_check', { current: '0.5.14', available: true, version: '0.5.15', notes: 'Fixes', mandatory: 1 });
    await checkForUpdates();
    expect({ ...updateState }).toMatchObject({ phase: 'idle', current: '0.5.14', available: true, version: '0.5.15', notes: 'Fixes', mandatory: true, error: '' });
  });

  it('an answer without an update empties the version and the notes', async () => {
    updateState.version = '0.5.15';
    shell.answer('brelk_update_check', { current: '0.5.14', available: false });
    await checkForUpdates();
    expect([updateState.version, updateState.notes, updateState.available]).toEqual(['', null, false]);
  });

  it('a failure keeps what was offered and reports the text', async () => {
    updateState.available = true;
    updateState.version = '0.5.15';
    shell.fail('brelk_update_check', 'code:update_unreachable: нет связи');
    await checkForUpdates();
    expect([updateState.phase, updateState.available, updateState.version]).toEqual(['idle', true, '0.5.15']);
    expect(updateState.error).toBe('Can’t reach the update server — check your internet connection');
  });

  it('times out after the limit and ignores the late answer', async () => {
    vi.useFakeTimers();
    let answer: (v: unknown) => void = () => {};
    shell.answer('brelk_update_check', () => new Promise((r) => (answer = r)));
    const done = checkForUpdates(6000);
    expect(updateState.phase).toBe('checking');
    await vi.advanceTimersByTimeAsync(6000);
    await done;
    expect([updateState.phase, updateState.error]).toEqual(['idle', 'timeout']);
    answer({ current: '9', available: true, version: '9.9.9' });
    await vi.advanceTimersByTimeAsync(10);
    expect(updateState.available).toBe(false);
  });
});

describe('installUpdate and requestUpdate', () => {
  it('follows the progress and ends in an error that keeps the offer', async () => {
    appState.snap = snapshotOf({ ...fixtureSnapshot(), voice: null });
    updateState.available = true;
    let fail: (e: unknown) => void = () => {};
    shell.answer('brelk_update_install', () => new Promise((_, r) => (fail = r)));
    const run = installUpdate();
    await settle();
    expect(updateState.phase).toBe('downloading');
    shell.emit('brelk://update-progress', { done: 50, total: 200 });
    expect([updateState.done, updateState.total]).toEqual([50, 200]);
    shell.emit('brelk://update-progress', { done: 70, total: null });
    expect([updateState.done, updateState.total]).toEqual([70, null]);
    fail('code:update_tampered: подпись');
    await run;
    expect([updateState.phase, updateState.available]).toEqual(['error', true]);
    expect(updateState.error).toContain('tampered');
    expect(shell.count('brelk://update-progress')).toBe(0);
    expect(shell.last('brelk_update_install')!.args).toBeUndefined();
  });

  it('during a call asks first; declining does nothing; a second request returns the same one', async () => {
    appState.snap = snapshotOf({ ...fixtureSnapshot(), voice: { serverId: '!s1', channelId: 'voice:!talk', streams: [] } });
    const first = requestUpdate();
    const second = requestUpdate();
    expect(second).toBe(first);
    await settle();
    expect(confirmation.current?.title).toEqual(['Обновить Brelk?', 'Update Brelk?']);
    answerConfirmation(confirmation.current!.id, false);
    await first;
    expect(shell.named('brelk_update_install')).toHaveLength(0);
    expect(updateState.phase).toBe('idle');
  });

  it('accepted during a call leaves voice first and says so', async () => {
    appState.snap = snapshotOf({ ...fixtureSnapshot(), voice: { serverId: '!s1', channelId: 'voice:!talk', streams: [] } });
    shell.answer('brelk_update_install', null);
    const run = requestUpdate();
    await settle();
    answerConfirmation(confirmation.current!.id, true);
    await run;
    expect(appState.snap!.voice).toBeNull();
    expect(shell.named('brelk_voice_leave')).toHaveLength(1);
    expect(toastState.toasts.map((t) => t.text)).toContain('You left voice for the update');
    expect(updateState.phase).toBe('installing');
  });
});

describe('announceNewVersion', () => {
  it.each([
    [null, 0],
    ['0.5.14', 0],
    ['0.5.13', 1],
  ])('stored %j shows %d toasts', async (stored, n) => {
    if (stored) storage.setItem('brelk.lastVersion', stored);
    shell.answer('plugin:app|version', '0.5.14');
    await announceNewVersion();
    expect(storage.getItem('brelk.lastVersion')).toBe('0.5.14');
    expect(toastState.toasts).toHaveLength(n);
    if (n) expect(toastState.toasts[0].text).toBe('Brelk was updated to 0.5.14');
  });
});

describe('scheduleUpdateChecks', () => {
  it('re-checks every 30 minutes when idle and 25 minutes have passed; focus needs 5 minutes', async () => {
    vi.useFakeTimers();
    shell.answer('brelk_update_check', { current: '0.5.14', available: false });
    const stop = scheduleUpdateChecks();
    window.dispatchEvent(new Event('focus'));
    expect(shell.named('brelk_update_check')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(6 * MINUTE);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.named('brelk_update_check')).toHaveLength(1);
    // the timer at 30 minutes: only 24 minutes since the focus check
    await vi.advanceTimersByTimeAsync(24 * MINUTE);
    expect(shell.named('brelk_update_check')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(30 * MINUTE);
    expect(shell.named('brelk_update_check')).toHaveLength(2);
    // nothing while an install runs
    updateState.phase = 'downloading';
    await vi.advanceTimersByTimeAsync(60 * MINUTE);
    expect(shell.named('brelk_update_check')).toHaveLength(2);
    stop();
  });
});

describe('progress figures', () => {
  it('shows percent, megabytes, speed and time left', () => {
    expect(percentOf(50, null)).toBe(0);
    expect(percentOf(300, 200)).toBe(100);
    const done = Math.round(12.3 * 1_048_576);
    const total = Math.round(29.1 * 1_048_576);
    expect(metaLine(done, total, 'ru')).toBe('42% · 12.3 / 29.1 МБ');
    expect(metaLine(done, null, 'en')).toBe('0%');
    const m = new SpeedMeter();
    m.observe(0, 0);
    m.observe(500_000, 500);
    expect(m.speed).toBe(0);
    m.observe(1_048_576, 1000);
    expect(m.speed).toBe(1_048_576);
    m.observe(1_048_576 + 2 * 1_048_576, 2000);
    expect(m.speed).toBeCloseTo(1_048_576 * 0.6 + 2 * 1_048_576 * 0.4);
    expect(speedLine(m.speed, etaText(remainingSecs(0, 200 * 1_048_576, m.speed), 'en'), 'en')).toBe('1.4 MB/s · ≈ 3 min');
    expect(etaText(45, 'ru')).toBe('≈ 45 с');
    expect(etaText(0, 'ru')).toBe('');
    expect(remainingSecs(10, 5, 100)).toBe(0);
    expect(remainingSecs(10, null, 100)).toBeNull();
  });
});
