import { describe, expect, it } from 'vitest';
import { addPhase, isJoinRoom, isSlowPhase, SLOW_PHASE_MS, waitingPhase } from './voice-join';

describe('addPhase', () => {
  it('keeps the phases of the joined room in order, each once', () => {
    let seen = addPhase([], 'voice:!r:x', { room: '!r:x', phase: 'token', ms: 3 });
    seen = addPhase(seen, 'voice:!r:x', { room: '!other:x', phase: 'connect', ms: 9 });
    seen = addPhase(seen, 'voice:!r:x', { room: '!r:x', phase: 'connect', ms: 40 });
    seen = addPhase(seen, 'voice:!r:x', { room: '!r:x', phase: 'connect', ms: 70 });
    expect(seen).toEqual([
      { phase: 'token', ms: 3 },
      { phase: 'connect', ms: 40 },
    ]);
    expect(waitingPhase(seen)).toBe('keys');
  });
  it('is done once ready came', () => {
    const seen = ['token', 'connect', 'keys', 'audio', 'ready'].map((phase) => ({ phase, ms: 1 }));
    expect(waitingPhase(seen)).toBeNull();
  });
});

describe('isJoinRoom', () => {
  it.each([
    ['voice:!r:x', '!r:x', true],
    ['!r:x', '!r:x', true],
    ['!r:x', 'voice:!r:x', true],
    ['voice:!r:x', 'r:x', true],
    ['voice:!r:x', '!other:x', false],
    ['voice:!r:x', '', false],
    ['voice:', '!r:x', false],
  ])('joining %s takes an event of %j: %s', (channel, room, taken) => {
    expect(isJoinRoom(channel, room)).toBe(taken);
  });
});

describe('isSlowPhase', () => {
  it.each([
    ['keys', SLOW_PHASE_MS, false],
    ['keys', SLOW_PHASE_MS + 1, true],
    [null, SLOW_PHASE_MS + 1, false],
  ])('waiting on %s for %i ms: %s', (waiting, ms, slow) => {
    expect(isSlowPhase(waiting, ms)).toBe(slow);
  });
});
