import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, resetTransport } from '../testing/fake-shell';
import { closeVerification, emojiName, takeFlow, verifyState, type VerificationFlow } from './verify.svelte';

const flow = (flow_id: string, state: string): VerificationFlow => ({
  flow_id,
  user_id: '@a:hs',
  device_id: null,
  device_name: null,
  state,
  emojis: [],
  decimals: null,
  we_started: false,
  reason: null,
});

let shell: ReturnType<typeof installFakeShell>;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const cancels = () => shell.calls.filter((c) => c.cmd === 'brelk_verify_cancel').map((c) => c.args);
beforeEach(() => {
  shell = installFakeShell();
  Object.assign(verifyState, { current: null, doneCount: 0, busy: false, error: '' });
});
afterEach(() => resetTransport());

describe('the flow on screen', () => {
  it('declines a second incoming request while one runs and ignores other events', async () => {
    takeFlow(flow('one', 'emoji'));
    takeFlow(flow('two', 'incoming'));
    takeFlow(flow('three', 'waiting'));
    expect(verifyState.current?.flow_id).toBe('one');
    await settle();
    expect(cancels()).toEqual([{ flowId: 'two' }]);
  });

  it('a finished flow gives way to the next and counts when done', () => {
    takeFlow(flow('one', 'done'));
    expect(verifyState.doneCount).toBe(1);
    takeFlow(flow('two', 'incoming'));
    expect(verifyState.current?.flow_id).toBe('two');
  });

  it('closing cancels only an unfinished flow', async () => {
    takeFlow(flow('one', 'waiting'));
    closeVerification();
    takeFlow(flow('two', 'cancelled'));
    closeVerification();
    await settle();
    expect(cancels()).toEqual([{ flowId: 'one' }]);
    expect(verifyState.current).toBe(null);
  });

  it('names the emoji in Russian with the English name as fallback', () => {
    expect(emojiName('Wrench', 'ru')).toBe('Гаечный ключ');
    expect(emojiName('Spanner', 'ru')).toBe('Гаечный ключ');
    expect(emojiName('Comet', 'ru')).toBe('Comet');
    expect(emojiName('Dog', 'en')).toBe('Dog');
  });
});
