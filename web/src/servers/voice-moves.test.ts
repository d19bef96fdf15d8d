import { afterEach, describe, expect, it, vi } from 'vitest';
import { MOVE_MARK_MS, markMoving, movingInto } from './voice-moves.svelte';

afterEach(() => vi.useRealTimers());

describe('movingInto', () => {
  it('shows a moved member in the target channel until they are there, for at most 15 s', () => {
    vi.useFakeTimers({ now: 1_000 });
    markMoving('@a:x', 'voice:!b', 1_000);
    markMoving('@c:x', 'voice:!d', 1_000);
    expect(movingInto('voice:!b', [], 1_000)).toEqual(['@a:x']);
    expect(movingInto('voice:!b', ['@a:x'], 1_000)).toEqual([]);
    expect(movingInto('voice:!other', [], 1_000)).toEqual([]);
    expect(movingInto('voice:!b', [], 1_000 + MOVE_MARK_MS - 1)).toEqual(['@a:x']);
    expect(movingInto('voice:!b', [], 1_000 + MOVE_MARK_MS)).toEqual([]);
  });

  it('a second move replaces the first', () => {
    markMoving('@e:x', 'voice:!f', 0);
    markMoving('@e:x', 'voice:!g', 0);
    expect(movingInto('voice:!f', [], 0)).toEqual([]);
    expect(movingInto('voice:!g', [], 0)).toEqual(['@e:x']);
  });
});
