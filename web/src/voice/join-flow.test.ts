import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetTransport, useTransport } from '../shell/transport';
import { appState } from '../stores/state.svelte';

const joined = vi.hoisted(() => ({ outcome: Promise.resolve() as Promise<void> }));
vi.mock('./ptt', () => ({ joinVoiceChannel: () => joined.outcome }));

const { joinProgress, runVoiceJoin } = await import('./join-flow.svelte');

let phaseHandlers = new Set<(payload: unknown) => void>();
const emitPhase = (payload: unknown) => phaseHandlers.forEach((handler) => handler(payload));

beforeEach(() => {
  phaseHandlers = new Set();
  useTransport({
    invoke: async () => null,
    invokeRaw: async () => null,
    listen: async (event, handler) => {
      if (event !== 'brelk://voice-phase') return () => {};
      phaseHandlers.add(handler);
      return () => phaseHandlers.delete(handler);
    },
  });
});

afterEach(() => {
  resetTransport();
  appState.joining = null;
});

describe('a voice join from the page', () => {
  it('names the channel and gathers its phases while it runs, and clears the channel once joined', async () => {
    let finish = () => {};
    joined.outcome = new Promise<void>((resolve) => (finish = resolve));
    const join = runVoiceJoin('voice:!lounge:localhost');
    expect(appState.joining).toEqual({ id: 'voice:!lounge:localhost' });
    await Promise.resolve();
    emitPhase({ room: '!lounge:localhost', phase: 'token', ms: 0 });
    emitPhase({ room: '!other:localhost', phase: 'connect', ms: 5 });
    emitPhase({ room: '!lounge:localhost', phase: 'connect', ms: 14 });
    expect(joinProgress.phases).toEqual([
      { phase: 'token', ms: 0 },
      { phase: 'connect', ms: 14 },
    ]);
    finish();
    await join;
    expect(appState.joining).toBeNull();
    expect(phaseHandlers.size).toBe(0);
  });

  it.each([
    ['keeps a failure with its text', new Error('no sfu'), { id: '!lounge:localhost', error: 'no sfu' }],
    ['forgets a join overtaken by another', 'cancelled', null],
  ])('%s', async (_, failure, after) => {
    joined.outcome = Promise.reject(failure);
    await expect(runVoiceJoin('!lounge:localhost')).rejects.toBe(failure);
    expect(appState.joining).toEqual(after);
  });
});
