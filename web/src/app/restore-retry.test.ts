import { describe, expect, it, vi } from 'vitest';
import { isRefusedSession, nextRestoreWait, restoreState, retryRestore } from './restore-retry.svelte';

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
      ended: () => {
        throw new Error('not ended');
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
    const ended = vi.fn();
    await retryRestore('x', { restore, restored, wanted: () => false, wait: async () => {}, ended });
    expect(restore).not.toHaveBeenCalled();
    await retryRestore('x', { restore, restored, wanted: () => true, wait: async () => {}, ended });
    expect(restore).toHaveBeenCalledOnce();
    expect(restored).not.toHaveBeenCalled();
  });

  it('stops and says the session ended once the server, back, refuses the saved token', async () => {
    const answers = [new Error('session check: error sending request'), new Error('session check: [401 / M_UNKNOWN_TOKEN] Unknown token')];
    const restore = vi.fn(async () => {
      throw answers.shift();
    });
    const ended = vi.fn();
    await retryRestore(new Error('session check: unreachable'), {
      restore, restored: async () => {}, wanted: () => true, wait: async () => {}, ended,
    });
    expect(restore).toHaveBeenCalledTimes(2);
    expect(ended).toHaveBeenCalledOnce();
    expect(restoreState.waiting).toBe(false);
  });

  it.each([
    ['session check: [401 / M_UNKNOWN_TOKEN] Unknown token', true],
    ['session check: error sending request: Connection refused', false],
    ['session check: [503 / M_UNKNOWN] Injected failure', false],
    ['session check: timed out', false],
  ])('%s means the session ended: %s', (failure, refused) => {
    expect(isRefusedSession(new Error(failure))).toBe(refused);
    expect(isRefusedSession(failure)).toBe(refused);
  });

  it('waits at most 30 s', () => expect([2000, 16000, 30000].map(nextRestoreWait)).toEqual([4000, 30000, 30000]));
});
