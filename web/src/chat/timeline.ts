// The chat view's logic without the page: rows of the message list (day separators, the unread line,
// grouped authors), the window of rows to draw, mentions in plain text, and the composer's mentions.

import type { MessageView } from '../stores/snapshot';

/** One message as the snapshot carries it (`messages[roomId][i]`). */
export type ChatMessage = MessageView;

export type Row =
  | { kind: 'day'; key: string; day: number }
  | { kind: 'unread'; key: string }
  | { kind: 'message'; key: string; message: ChatMessage; head: boolean };

/** Messages of one author closer than this stay in one group. */
export const GROUP_GAP_MS = 7 * 60_000;

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The room's messages from the snapshot; one that arrived without an id is left out, and the keys every
 * row reads are made sure of. */
export function roomMessages(raw: MessageView[] | undefined): ChatMessage[] {
  return (raw ?? [])
    .filter((m) => typeof m.id === 'string')
    .map((m) => ({ ...m, id: str(m.id), author: str(m.author), text: str(m.text), ts: num(m.ts) }));
}

/** The messages after the room's history was cleared (not at the cleared moment itself); unsent ones stay. */
export function shownAfterClear(messages: ChatMessage[], clearedAt: number | undefined): ChatMessage[] {
  if (typeof clearedAt !== 'number') return messages;
  return messages.filter((m) => m.local || m.ts > clearedAt);
}

/** Local midnight of the day of `ts`. */
export function dayStart(ts: number): number {
  const d = new Date(ts);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/**
 * The rows of the list: a separator before each new day, the unread line before the message the user
 * marked unread from, and each message marked as the head of its author's group.
 */
export function buildRows(messages: ChatMessage[], unreadFrom?: string | null): Row[] {
  const rows: Row[] = [];
  let prev: ChatMessage | null = null;
  for (const m of messages) {
    const day = dayStart(m.ts);
    const newDay = !prev || dayStart(prev.ts) !== day;
    if (newDay) rows.push({ kind: 'day', key: `day:${day}`, day });
    const unread = !!unreadFrom && m.id === unreadFrom;
    if (unread) rows.push({ kind: 'unread', key: 'unread' });
    const head = newDay || unread || !prev || prev.author !== m.author || m.ts - prev.ts > GROUP_GAP_MS;
    rows.push({ kind: 'message', key: m.id, message: m, head });
    prev = m;
  }
  return rows;
}

export interface RowWindow {
  start: number;
  end: number;
  /** Space above and below the drawn rows. */
  top: number;
  bottom: number;
  total: number;
}

/**
 * The rows to draw for a viewport at `scrollTop` of height `viewport`, with `overscan` pixels drawn
 * beyond each edge; `heights` holds each row's measured or estimated height.
 */
export function windowOf(heights: number[], scrollTop: number, viewport: number, overscan = 600): RowWindow {
  const total = heights.reduce((a, b) => a + b, 0);
  const from = Math.max(0, scrollTop - overscan);
  const to = scrollTop + viewport + overscan;
  let y = 0;
  let start = 0;
  while (start < heights.length && y + heights[start] <= from) y += heights[start++];
  const top = y;
  let end = start;
  while (end < heights.length && y < to) y += heights[end++];
  return { start, end, top, bottom: total - y, total };
}

/** The offset of row `index` from the top of the list. */
export function offsetOf(heights: number[], index: number): number {
  let y = 0;
  for (let i = 0; i < index && i < heights.length; i++) y += heights[i];
  return y;
}

/** The first row that shows at `scrollTop`, or -1 for an empty list. */
export function firstVisible(heights: number[], scrollTop: number): number {
  let y = 0;
  for (let i = 0; i < heights.length; i++) {
    y += heights[i];
    if (y > scrollTop) return i;
  }
  return heights.length - 1;
}

/** Plain text cut where it mentions someone (`@name`), so the view can mark the mentions. */
export function splitMentions(text: string): { text: string; mention: boolean }[] {
  const parts: { text: string; mention: boolean }[] = [];
  const re = /(^|[^\p{L}\p{N}_])(@[\p{L}\p{N}_.=\-/:]+)/gu;
  let last = 0;
  for (const match of text.matchAll(re)) {
    const at = (match.index ?? 0) + match[1].length;
    if (at > last) parts.push({ text: text.slice(last, at), mention: false });
    parts.push({ text: match[2], mention: true });
    last = at + match[2].length;
  }
  if (last < text.length) parts.push({ text: text.slice(last), mention: false });
  return parts;
}

/** Whether a plain-text mention names the user: "@localpart", the full id or everyone. */
export function mentionIsMe(mention: string, me: string): boolean {
  const local = me.startsWith('@') ? me.slice(1).split(':')[0] : me;
  const word = mention.toLowerCase();
  return word === me.toLowerCase() || word === `@${local.toLowerCase()}` || ['@room', '@everyone', '@here'].includes(word);
}

/**
 * The mentions the composer sends with a text: the ids of the known users it names as "@localpart"
 * or by full id, and "@room" for @room / @everyone / @here; each once, in the order typed.
 */
export function composerMentions(text: string, users: string[]): string[] {
  const found: string[] = [];
  const add = (id: string) => {
    if (!found.includes(id)) found.push(id);
  };
  for (const part of splitMentions(text)) {
    if (!part.mention) continue;
    const word = part.text.toLowerCase();
    if (['@room', '@everyone', '@here'].includes(word)) {
      add('@room');
      continue;
    }
    const user = users.find((u) => u.toLowerCase() === word || u.slice(1).split(':')[0].toLowerCase() === word.slice(1));
    if (user) add(user);
  }
  return found;
}

/** The local hours and minutes of a message. */
export function timeOf(ts: number): string {
  const d = new Date(ts);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/** Who is typing, as the line under the list says it. */
export function typingLine(names: string[], lang: 'ru' | 'en'): string {
  if (names.length === 0) return '';
  if (names.length > 3) return lang === 'ru' ? 'Несколько человек печатают…' : 'Several people are typing…';
  const who = names.join(', ');
  if (lang === 'ru') return names.length === 1 ? `${who} печатает…` : `${who} печатают…`;
  return names.length === 1 ? `${who} is typing…` : `${who} are typing…`;
}
