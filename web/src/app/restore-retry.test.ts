import { describe, expect, it, vi } from 'vitest';
import { nextRestoreWait, restoreState, retryRestore } from './restore-retry.svelte';

describe('retryRestore', () => {
  it('tries again with growing waits until the session is back, then loads it', async () => {
    const answers = [new Error('session check: connection refused'), new Error('session check: timed out'), true];
    const restore = vi.fn(async () => {
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return next as boolean;
    });
    const restored = vi.fn(async () => {});
    const waits: number[] = [];
    const seen: boolean[] = [];
    await retryRestore(new Error('session check: unreachable'), {
      restore,
      restored,
      wanted: () => true,
      wait: async (ms) => {
        waits.push(ms);
        seen.push(restoreState.waiting);
      },
    });
    expect(waits).toEqual([2000, 4000, 8000]);
    expect(seen).toEqual([true, true, true]);
    expect(restored).toHaveBeenCalledOnce();
    expect(restoreState.waiting).toBe(false);
  });

  it('stops once the user signed in by hand, and when no session is left', async () => {
    const restore = vi.fn(async () => false);
    const restored = vi.fn(async () => {});
    await retryRestore('x', { restore, restored, wanted: () => false, wait: async () => {} });
    expect(restore).not.toHaveBeenCalled();
    await retryRestore('x', { restore, restored, wanted: () => true, wait: async () => {} });
    expect(restore).toHaveBeenCalledOnce();
    expect(restored).not.toHaveBeenCalled();
  });

  it('waits at most 30 s', () => expect([2000, 16000, 30000].map(nextRestoreWait)).toEqual([4000, 30000, 30000]));
});
