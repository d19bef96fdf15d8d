// The mentions inbox without the page: the mentions of the user and the replies to them of the last seven
// days, newest first, with where each was said.
import type { Snapshot } from '../stores/snapshot';
import type { ChatMessage } from '../chat/timeline';

export const INBOX_DAYS = 7;
export const INBOX_LIMIT = 60;
const DAY_MS = 86_400_000;

export interface MentionItem {
  room: string;
  m: ChatMessage;
  kind: 'mention' | 'reply';
  /** "#channel", the conversation's name, or the room id. */
  where: string;
  /** The server the channel belongs to; null for direct messages and groups. */
  server: string | null;
}

function placeOf(snap: Snapshot, room: string): { where: string; server: string | null } {
  for (const [server, list] of Object.entries(snap.channels ?? {})) {
    const channel = list.find((c) => c.id === room);
    if (channel) return { where: `#${channel.name}`, server };
  }
  const dm = (snap.dms ?? []).find((d) => d.roomId === room);
  if (dm) {
    const name = snap.users?.[dm.userId]?.name;
    return { where: typeof name === 'string' && name ? name : dm.userId, server: null };
  }
  const group = (snap.groups ?? []).find((g) => g.roomId === room);
  return { where: group?.name || room, server: null };
}

type Candidate = { m: ChatMessage & { ts: number }; kind: MentionItem['kind'] };
type RoomMessages = Snapshot['messages'][string];

// A room's list of messages stays the same object from one record to the next while nothing in it changes
// (see keepUnchanged), so each list is read once for whom it was read: an update then costs what changed,
// not every message of a large account.
const candidatesOf = new WeakMap<RoomMessages, { me: string; found: Candidate[] }>();

/** The messages of `raw` that mention `me` or reply to `me`, by others, whatever their time. */
function candidates(raw: RoomMessages, me: string): Candidate[] {
  const known = candidatesOf.get(raw);
  if (known?.me === me) return known.found;
  const found: Candidate[] = [];
  for (const m of raw) {
    if (typeof m.id !== 'string' || typeof m.ts !== 'number') continue;
    if (m.author === me || m.deleted || m.local) continue;
    const reply = m.reply?.author === me;
    const kind = m.ping ? 'mention' : reply ? 'reply' : null;
    if (kind) found.push({ m: m as Candidate['m'], kind });
  }
  candidatesOf.set(raw, { me, found });
  return found;
}

/** Mentions of `me` and replies to `me` by others since seven days before `now`, newest first, at most 60. */
export function mentionItems(snap: Snapshot | null, now: number): MentionItem[] {
  if (!snap) return [];
  const me = snap.me;
  const since = now - INBOX_DAYS * DAY_MS;
  const items: MentionItem[] = [];
  for (const [room, raw] of Object.entries(snap.messages ?? {})) {
    const cleared = typeof snap.cleared?.[room] === 'number' ? snap.cleared[room] : -Infinity;
    for (const { m, kind } of candidates(raw, me)) {
      if (m.ts < since || m.ts <= cleared) continue;
      items.push({ room, m, kind, ...placeOf(snap, room) });
    }
  }
  return items.sort((a, b) => b.m.ts - a.m.ts).slice(0, INBOX_LIMIT);
}

/** How many of the items came after the inbox was last seen. */
export function unseenCount(items: MentionItem[], seen: number): number {
  return items.filter((i) => i.m.ts > seen).length;
}
