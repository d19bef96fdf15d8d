import { afterEach, describe, expect, it, vi } from 'vitest';
import { playTones } from './cues';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('cue audio', () => {
  it('suspends the audio context once the last cue has ended and resumes it for the next', async () => {
    vi.useFakeTimers();
    const calls: string[] = [];
    class FakeContext {
      currentTime = 0;
      destination = {};
      state: 'running' | 'suspended' = 'running';
      createOscillator() {
        return { type: '', frequency: { value: 0 }, connect: (n: unknown) => n, start() {}, stop() {} };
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
    vi.stubGlobal('AudioContext', FakeContext);
    playTones([440, 660], 0.1); // sounds until 370 ms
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
