import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { appState } from '../stores/state.svelte';
import { toastState } from '../stores/state.svelte';
import { installFakeShell, resetTransport, type FakeShell } from '../testing/fake-shell';
import { isDirectConversation, offersUnlock, unlockHistory, type UnlockCase } from './unlock-history';
import { snapshotOf } from '../testing/fixtures/records';

const since = 1_000_000_000;
const base: UnlockCase = { recovery: 'enabled', direct: true, sentAt: since - 60_001, deviceSince: since };

describe('the unlock link on an undecryptable message', () => {
  it.each([
    ['incomplete recovery, any room and time', { recovery: 'incomplete', direct: false, sentAt: since + 5, deviceSince: null }, true],
    ['a direct message sent over a minute before sign-in', {}, true],
    ['exactly a minute before sign-in', { sentAt: since - 60_000 }, false],
    ['sent after sign-in', { sentAt: since + 1 }, false],
    ['a server channel', { direct: false }, false],
    ['sign-in time unknown', { deviceSince: null }, false],
    ['send time unknown', { sentAt: 0 }, false],
  ] as Array<[string, Partial<UnlockCase>, boolean]>)('%s', (_name, change, offered) => {
    expect(offersUnlock({ ...base, ...change })).toBe(offered);
  });

  it('counts direct messages and groups as direct conversations', () => {
    const snap = snapshotOf({ me: '@me:x', users: {}, servers: [], channels: {}, voice: null, dms: [{ roomId: '!dm', userId: '@b:x' }], groups: [{ roomId: '!g' }] });
    expect(['!dm', '!g', '!chan'].map((id) => isDirectConversation(snap, id))).toEqual([true, true, false]);
    expect(isDirectConversation(null, '!dm')).toBe(false);
  });
});

describe('unlocking', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    appState.scene = 'dm';
    toastState.toasts = [];
  });
  afterEach(() => {
    appState.snap = null;
    resetTransport();
  });
  const snapWith = (recovery: string) => snapshotOf({ me: '@me:x', users: {}, servers: [], channels: {}, voice: null, dms: [], groups: [], recovery });

  it('opens the recovery screen when recovery is incomplete, without asking another device', async () => {
    appState.snap = snapWith('incomplete');
    await unlockHistory();
    expect(appState.scene).toBe('recover');
    expect(shell.named('brelk_verify_this_device')).toHaveLength(0);
  });

  it('otherwise asks another own device and shows a refusal as an error toast', async () => {
    appState.snap = snapWith('enabled');
    shell.fail('brelk_verify_this_device', 'у учётки нет ключа подписи — создайте ключ восстановления');
    await unlockHistory();
    expect(appState.scene).toBe('dm');
    expect(shell.named('brelk_verify_this_device')).toHaveLength(1);
    expect(toastState.toasts.map((t) => [t.kind, t.text])).toEqual([['error', 'у учётки нет ключа подписи — создайте ключ восстановления']]);
  });
});
