import { describe, expect, it } from 'vitest';
import { POLL_MARKERS, pollDraft, pollOf, tallyPoll, voteToggles } from './polls';

const poll = { q: 'Lunch?', a: ['pizza', 'soup', 'salad'], multi: false };

describe('polls', () => {
  it('reads a poll block only when it has a question and two answers', () => {
    expect(pollOf({ poll: { q: 'Q', a: ['a', 5], multi: 'true' } })).toEqual({ q: 'Q', a: ['a', ''], multi: false });
    expect(pollOf({ poll: { q: 'Q', a: ['a'] } })).toBeNull();
    expect(pollOf({})).toBeNull();
  });

  it('counts one vote per sender, so a vote sent twice counts once', () => {
    const tally = tallyPoll(poll, [
      { emoji: POLL_MARKERS[0], count: 3, mine: true, who: ['@me:x', '@bob:x'] }, // @me's vote reached the room twice
      { emoji: POLL_MARKERS[2], count: 1, mine: false, who: ['@bob:x'] },
      { emoji: '👍', count: 4, mine: false, who: ['@x:x'] },
      { emoji: POLL_MARKERS[5], count: 1, mine: false, who: ['@x:x'] }, // no such answer
    ]);
    expect(tally).toEqual({ votes: [2, 0, 1], mine: [true, false, false], total: 3 });
    const many = Array.from({ length: 20 }, (_, i) => `@u${i}:x`);
    expect(tallyPoll(poll, [{ emoji: POLL_MARKERS[1], count: 31, mine: false, who: many }]).votes[1]).toBe(31);
  });

  it('a single-choice vote withdraws the other answer first; a second click withdraws the vote', () => {
    const voted = tallyPoll(poll, [{ emoji: POLL_MARKERS[0], count: 1, mine: true, who: ['@me:x'] }]);
    expect(voteToggles(poll, voted, 2)).toEqual([POLL_MARKERS[0], POLL_MARKERS[2]]);
    expect(voteToggles(poll, voted, 0)).toEqual([POLL_MARKERS[0]]);
    expect(voteToggles({ ...poll, multi: true }, voted, 2)).toEqual([POLL_MARKERS[2]]);
    expect(voteToggles(poll, voted, 7)).toEqual([]);
  });

  it('the dialog keeps to the limits', () => {
    expect(pollDraft('  Lunch? ', [' pizza ', '', 'soup'], true)).toEqual({ q: 'Lunch?', a: ['pizza', 'soup'], multi: true });
    expect(pollDraft('Q', ['only'], false)).toBeNull();
    expect(pollDraft('   ', ['a', 'b'], false)).toBeNull();
    expect(pollDraft('x'.repeat(301), ['a', 'b'], false)).toBeNull();
    expect(pollDraft('🙂'.repeat(300), ['a', 'b'], false)).not.toBeNull();
    expect(pollDraft('Q', ['a', 'b'.repeat(101)], false)).toBeNull();
    expect(pollDraft('Q', Array.from({ length: 11 }, (_, i) => `${i}`), false)).toBeNull();
  });
});
