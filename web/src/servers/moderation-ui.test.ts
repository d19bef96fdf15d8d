import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { appState, panelState, toastState } from '../stores/state.svelte';
import { runModeration } from './moderation-ui.svelte';

beforeEach(() => {
  vi.useFakeTimers();
  toastState.toasts = [];
  setLang('en');
});
afterEach(() => {
  vi.useRealTimers();
  setLang('ru');
});

describe('runModeration', () => {
  it('marks the action busy, toasts success for 2.5 s and reloads when asked', async () => {
    const reload = vi.fn(async () => {});
    appState.reload = reload;
    let busyWhileRunning = '';
    const done = await runModeration('role', async () => (busyWhileRunning = panelState.busy), 'Mia is now Helper', { reload: true });
    expect([done, busyWhileRunning, panelState.busy]).toEqual([true, 'role', '']);
    expect(reload).toHaveBeenCalledOnce();
    expect(toastState.toasts.map((t) => [t.kind, t.text])).toEqual([['ok', 'Mia is now Helper']]);
    vi.advanceTimersByTime(2500);
    expect(toastState.toasts).toEqual([]);
  });

  it('toasts a failure in the people wording for 6 s with the whole text as details', async () => {
    const done = await runModeration('kick', async () => Promise.reject(new Error('kick: M_FORBIDDEN: nope')), 'ok');
    expect(done).toBe(false);
    expect(toastState.toasts.map((t) => [t.kind, t.text, t.details])).toEqual([
      ['error', 'You don’t have permission to do this.', 'kick: M_FORBIDDEN: nope'],
    ]);
    vi.advanceTimersByTime(5999);
    expect(toastState.toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toastState.toasts).toEqual([]);
  });
});

describe('a reload that fails after a change', () => {
  it('leaves the change a success', async () => {
    appState.reload = async () => Promise.reject(new Error('snapshot: not ready'));
    expect(await runModeration('role', async () => {}, 'done', { reload: true })).toBe(true);
    expect(toastState.toasts.map((t) => t.kind)).toEqual(['ok']);
  });
});
