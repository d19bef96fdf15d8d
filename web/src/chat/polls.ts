// Polls in the chat view: reading a message's poll, tallying its votes (reactions whose key is an
// answer's marker) and the reaction toggles that a click on an answer makes.

/** The markers of answers 1 to 10, the keys of their votes. */
export const POLL_MARKERS = ['1️⃣', '2️⃣', '3️⃣', '4️⃣', '5️⃣', '6️⃣', '7️⃣', '8️⃣', '9️⃣', '🔟'] as const;

/** The most senders a reaction names; below it the names are every sender. */
export const REACTION_SENDERS_NAMED = 20;

export const POLL_LIMITS = { question: 300, answer: 100, minAnswers: 2, maxAnswers: 10 } as const;

export interface Poll {
  q: string;
  a: string[];
  multi: boolean;
}

export interface PollReaction {
  emoji: string;
  count: number;
  mine: boolean;
  who?: string[];
}

export interface PollTally {
  votes: number[];
  mine: boolean[];
  total: number;
}

/** The message's poll block when it reads as one (a question and two answers or more). */
export function pollOf(message: { poll?: unknown }): Poll | null {
  const p = message.poll;
  if (!p || typeof p !== 'object' || !('q' in p) || typeof p.q !== 'string') return null;
  if (!('a' in p) || !Array.isArray(p.a) || p.a.length < 2) return null;
  return {
    q: p.q,
    a: p.a.slice(0, POLL_MARKERS.length).map((x: unknown) => (typeof x === 'string' ? x : '')),
    multi: 'multi' in p && p.multi === true,
  };
}

/**
 * Votes per answer: one per sender, so a vote that reached the room twice counts once. The named senders
 * are exact below the naming limit; beyond it the reaction's count is all there is.
 */
export function tallyPoll(poll: Poll, reactions: PollReaction[] | undefined): PollTally {
  const votes = poll.a.map(() => 0);
  const mine = poll.a.map(() => false);
  for (const r of reactions ?? []) {
    const index = POLL_MARKERS.indexOf(r.emoji as (typeof POLL_MARKERS)[number]);
    if (index < 0 || index >= poll.a.length) continue;
    const named = new Set(r.who ?? []).size;
    votes[index] = named > 0 && named < REACTION_SENDERS_NAMED ? named : r.count;
    mine[index] = r.mine;
  }
  return { votes, mine, total: votes.reduce((a, b) => a + b, 0) };
}

/**
 * The marker toggles of a click on answer `index`: a vote of one's own is withdrawn; a single-choice poll
 * first withdraws the voter's other answers.
 */
export function voteToggles(poll: Poll, tally: PollTally, index: number): string[] {
  if (index < 0 || index >= poll.a.length) return [];
  if (tally.mine[index]) return [POLL_MARKERS[index]];
  const withdrawn = poll.multi ? [] : tally.mine.flatMap((m, i) => (m ? [POLL_MARKERS[i]] : []));
  return [...withdrawn, POLL_MARKERS[index]];
}

/** The poll the dialog sends: trimmed question and answers, blank answers dropped; null when it breaks a limit. */
export function pollDraft(question: string, answers: string[], multi: boolean): Poll | null {
  const q = question.trim();
  const a = answers.map((x) => x.trim()).filter((x) => x.length > 0);
  const chars = (s: string) => [...s].length;
  if (!q || chars(q) > POLL_LIMITS.question) return null;
  if (a.length < POLL_LIMITS.minAnswers || a.length > POLL_LIMITS.maxAnswers) return null;
  if (a.some((x) => chars(x) > POLL_LIMITS.answer)) return null;
  return { q, a, multi };
}
