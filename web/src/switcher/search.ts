// Search of the loaded messages for the quick switcher.
import { services } from '../app/services';
import type { MessageView, Snapshot } from '../stores/snapshot';

export type MessageRecord = MessageView;

export interface MessageHit {
  room: string;
  m: MessageRecord;
  snippet: string;
  who: string;
  where: string;
  server: string | null;
}

const CALL_LOG = '📞 Brelk call · ';

export const localPart = (id: string) => id.replace(/^@+/, '').split(':')[0];

/** The snippet around a match: 30 characters before, 60 after, white space collapsed. */
export function snippetAround(text: string, at: number, length: number): string {
  const start = Math.max(0, at - 30);
  const end = Math.min(text.length, at + length + 60);
  const body = text.slice(start, end).replace(/\s+/g, ' ');
  return (start > 0 ? '…' : '') + body + (end < text.length ? '…' : '');
}

function placeOf(snap: Snapshot, room: string): { where: string; server: string | null } {
  const dm = (snap.dms ?? []).find((d) => d.roomId === room);
  if (dm) return { where: snap.users?.[dm.userId]?.name ?? localPart(dm.userId), server: null };
  const group = (snap.groups ?? []).find((g) => g.roomId === room);
  if (group) return { where: group.name ?? '', server: null };
  for (const [serverId, list] of Object.entries(snap.channels ?? {})) {
    const ch = (list ?? []).find((c) => c.id === room || c.id === 'voice:' + room);
    if (ch) return { where: '#' + ch.name, server: serverId };
  }
  return { where: '', server: null };
}

export function searchMessages(snap: Snapshot | null, query: string, limit = 30): MessageHit[] {
  const q = query.trim().toLowerCase();
  if (q.length < 2 || !snap) return [];
  const saved = new Set((snap.groups ?? []).filter((g) => g.saved === true).map((g) => g.roomId));
  const cleared = snap.cleared ?? {};
  const hits: MessageHit[] = [];
  const messages = snap.messages ?? {};
  for (const [room, list] of Object.entries(messages)) {
    if (!Array.isArray(list)) continue;
    const clearedAt = typeof cleared[room] === 'number' ? cleared[room] : -Infinity;
    let place: { where: string; server: string | null } | null = null;
    for (const m of list) {
      if (!m || typeof m.text !== 'string') continue;
      if (m.ts <= clearedAt || m.deleted || m.utd || m.local || m.text.startsWith(CALL_LOG)) continue;
      let text = [m.text, m.file?.name].filter((t) => typeof t === 'string' && t).join(' · ');
      if (saved.has(room)) text = services.secretEntrySummary(m.text) ?? text;
      const at = text.toLowerCase().indexOf(q);
      if (at < 0) continue;
      place ??= placeOf(snap, room);
      hits.push({
        room,
        m,
        snippet: snippetAround(text, at, q.length),
        who: snap.users?.[m.author]?.name ?? localPart(m.author),
        ...place,
      });
    }
  }
  return hits.sort((a, b) => b.m.ts - a.m.ts).slice(0, limit);
}

/** Parts of a text whose odd members are the matches (at most 20), ignoring case. */
export function splitHighlight(text: string, query: string): string[] {
  const q = query.toLowerCase();
  if (!q) return [text];
  const lower = text.toLowerCase();
  const parts: string[] = [];
  let from = 0;
  for (let n = 0; n < 20; n++) {
    const at = lower.indexOf(q, from);
    if (at < 0) break;
    parts.push(text.slice(from, at), text.slice(at, at + q.length));
    from = at + q.length;
  }
  parts.push(text.slice(from));
  return parts;
}
