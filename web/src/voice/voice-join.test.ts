import { describe, expect, it } from 'vitest';
import { addPhase, waitingPhase } from './voice-join';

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
