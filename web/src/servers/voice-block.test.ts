import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { services } from '../app/services';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState, toastState } from '../stores/state.svelte';

const snap = (myTimeout: unknown): Snapshot =>
  ({
    me: '@me:x', users: {}, dms: [], groups: [], voice: null,
    servers: [{ id: '!s', name: 'S', myTimeout }],
    channels: { '!s': [{ id: 'voice:!v', kind: 'voice', name: 'Lounge' }] },
  }) as unknown as Snapshot;

beforeEach(() => {
  vi.useFakeTimers();
  toastState.toasts = [];
  appState.prejoin = null;
  setLang('en');
});
afterEach(() => {
  vi.useRealTimers();
  setLang('ru');
});

describe('opening a voice channel while timed out', () => {
  it('shows the time-out toast instead of joining, even after the end', () => {
    appState.snap = snap({ until: new Date(2026, 0, 1, 9, 5).getTime(), reason: '' });
    services.openVoiceChannel('voice:!v');
    expect(appState.prejoin).toBeNull();
    expect(toastState.toasts.map((t) => [t.kind, t.key, t.text])).toEqual([
      ['info', 'timeout-voice', 'You are timed out on this server until 9:05 — voice channels are unavailable for now.'],
    ]);
  });

  it('joins as usual without a record', () => {
    appState.snap = snap(undefined);
    services.openVoiceChannel('voice:!v');
    expect(appState.prejoin).toEqual({ id: 'voice:!v' });
    expect(toastState.toasts).toEqual([]);
  });
});
