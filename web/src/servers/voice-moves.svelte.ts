// Members a moderator moved to another voice channel: shown in that channel as moving until they are
// there, for at most 15 s.
export const MOVE_MARK_MS = 15_000;

interface PendingMove {
  userId: string;
  to: string;
  until: number;
}

let moves = $state<PendingMove[]>([]);

function prune(now: number): void {
  const left = moves.filter((m) => m.until > now);
  if (left.length !== moves.length) moves = left;
}

export function markMoving(userId: string, to: string, now: number = Date.now()): void {
  moves = [...moves.filter((m) => m.userId !== userId), { userId, to, until: now + MOVE_MARK_MS }];
  setTimeout(() => prune(Date.now()), MOVE_MARK_MS);
}

/** The members on their way into `channelId` who are not among `present` yet. */
export function movingInto(channelId: string, present: readonly string[], now: number = Date.now()): string[] {
  return moves
    .filter((m) => m.to === channelId && m.until > now && !present.includes(m.userId))
    .map((m) => m.userId);
}
