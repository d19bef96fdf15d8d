import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CUES, playCue, playTones, playToggleCue } from './cues';

// One audio context serves every cue of the module, so one fake serves every test: it notes the tones
// started and the context's suspends and resumes.
const started: number[] = [];
const calls: string[] = [];
class FakeContext {
  currentTime = 0;
  destination = {};
  state: 'running' | 'suspended' = 'running';
  createOscillator() {
    const o = { type: '', frequency: { value: 0 }, connect: (n: unknown) => n, start() { started.push(o.frequency.value); }, stop() {} };
    return o;
  }
  createGain() {
    return { gain: { setValueAtTime() {}, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect: (n: unknown) => n };
  }
  async suspend() {
    calls.push('suspend');
    this.state = 'suspended';
  }
  async resume() {
    calls.push('resume');
    this.state = 'running';
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('AudioContext', FakeContext);
});

afterEach(async () => {
  await vi.runAllTimersAsync(); // a pending suspend ends with its test
  started.length = 0;
  calls.length = 0;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('cues', () => {
  it('the message cue is silent under do-not-disturb; toggle cues are not gated', () => {
    playCue('message', false, { dnd: true, soundMessage: true });
    playCue('message', true, { soundMessage: true });
    playCue('message', false, { soundMessage: false });
    expect(started).toEqual([]);
    playCue('mention', false, { soundMessage: true });
    expect(started).toEqual(CUES.mention[0]);
    started.length = 0;
    playToggleCue(false);
    expect(started).toEqual([880, 587]);
  });

  it('suspends the audio context once the last cue has ended and resumes it for the next', async () => {
    await vi.advanceTimersByTimeAsync(10_000); // past what an earlier test left sounding
    playTones([440, 660], 0.1); // sounds until 370 ms
    calls.length = 0; // a context an earlier test suspended is resumed
    await vi.advanceTimersByTimeAsync(300);
    playTones([440], 0.1); // a second cue while the first still sounds, until 570 ms
    await vi.advanceTimersByTimeAsync(700);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(calls).toEqual(['suspend']);
    playTones([440, 660, 880, 990], 0.3); // a long cue, until 2890 ms
    await vi.advanceTimersByTimeAsync(100);
    playTones([440], 0.1); // a short one meanwhile must not cut it off
    await vi.advanceTimersByTimeAsync(2000);
    expect(calls).toEqual(['suspend', 'resume']);
    await vi.advanceTimersByTimeAsync(200);
    expect(calls).toEqual(['suspend', 'resume', 'suspend']);
  });
});
