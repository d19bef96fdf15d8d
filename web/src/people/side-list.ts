// The direct-message side list as data: which conversations show under which filter, their order,
// the archive with its automatic return, row previews and time labels.
import { previewText } from '../lib/format';
import { membersWord } from '../lib/format';
import { tr } from '../lib/lang.svelte';
import type { DmView, GroupView, Snapshot } from '../stores/snapshot';
import { nameOf, roomCall, userStatus, type UserStatus } from './friends';
import { readSummary, summaryText } from './calls';
import { secretEntrySummary } from '../secrets/secret-entry';

export type ChatFilter = 'all' | 'unread' | 'dm' | 'group';

export type ListEntry = { roomId: string; unread: boolean } & (
  | { kind: 'dm'; record: DmView }
  | { kind: 'group'; record: GroupView }
);

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const hasUnread = (e: { unread?: unknown }) => num(e.unread) > 0;

/** Every direct conversation with a room and every group but the notes room, in snapshot order. */
function allEntries(snap: Snapshot | null): Array<ListEntry & { sortTs: number }> {
  const out: Array<ListEntry & { sortTs: number }> = [];
  (snap?.dms ?? []).forEach((d, i) => {
    if (!d.roomId) return;
    const ts = typeof d.ts === 'number' && Number.isFinite(d.ts) ? d.ts : -i;
    out.push({ kind: 'dm', roomId: d.roomId, record: d, unread: hasUnread(d), sortTs: ts });
  });
  for (const g of snap?.groups ?? []) {
    if (!g.roomId || g.saved === true) continue;
    out.push({ kind: 'group', roomId: g.roomId, record: g, unread: hasUnread(g), sortTs: num(g.ts) });
  }
  return out;
}

const archivedSet = (snap: Snapshot | null) => new Set(snap?.archived ?? []);

export interface FilterTabs {
  shown: boolean;
  unread: number;
  groups: boolean;
}

/** The filter strip: shown past three entries; the unread count and the groups tab outside the archive. */
export function filterTabs(snap: Snapshot | null): FilterTabs {
  const archived = archivedSet(snap);
  const dms = (snap?.dms ?? []).filter((d) => d.roomId);
  const groups = snap?.groups ?? [];
  const outside = [...dms, ...groups].filter((e) => !archived.has(e.roomId ?? ''));
  return {
    shown: dms.length + groups.filter((g) => g.saved !== true).length > 3,
    unread: outside.filter(hasUnread).length,
    groups: groups.some((g) => !archived.has(g.roomId)),
  };
}

/** A chosen "group" filter falls back to "all" when no group is left outside the archive. */
export const effectiveFilter = (filter: ChatFilter, tabs: FilterTabs): ChatFilter =>
  filter === 'group' && !tabs.groups ? 'all' : filter;

/** The rows of the list (or of the archive view), pinned first in pin order, then newest first. */
export function listEntries(snap: Snapshot | null, filter: ChatFilter, archive: boolean): ListEntry[] {
  const archived = archivedSet(snap);
  const favs = snap?.favs ?? [];
  const pinAt = (id: string) => {
    const i = favs.indexOf(id);
    return i < 0 ? Infinity : i;
  };
  return allEntries(snap)
    .filter((e) => archived.has(e.roomId) === archive)
    .filter((e) => filter === 'all' || (filter === 'unread' ? e.unread : e.kind === filter))
    .map((e, i) => ({ e, i }))
    .sort((a, b) => {
      const pa = pinAt(a.e.roomId);
      const pb = pinAt(b.e.roomId);
      if (pa !== pb) return pa < pb ? -1 : 1;
      return b.e.sortTs - a.e.sortTs || a.i - b.i;
    })
    .map(({ e: { sortTs: _sortTs, ...entry } }) => entry);
}

/** Whether any entry exists at all, whatever the filter and archive. */
export const hasAnyEntry = (snap: Snapshot | null): boolean => allEntries(snap).length > 0;

/** The archive row: null when nothing is archived; else the number it shows. */
export function archiveRow(snap: Snapshot | null): { count: number; unread: boolean } | null {
  const archived = allEntries(snap).filter((e) => archivedSet(snap).has(e.roomId));
  if (archived.length === 0) return null;
  const unread = archived.filter((e) => e.unread).length;
  return unread > 0 ? { count: unread, unread: true } : { count: archived.length, unread: false };
}

/** The empty-list text when entries exist but the filter hides them all. */
export const filteredEmptyText = (filter: ChatFilter): string =>
  filter === 'unread' ? tr('Всё прочитано', 'All caught up') : tr('Здесь пусто', 'Nothing here');

export const AUTO_UNARCHIVE_GAP_MS = 5000;

export type ArchivedAt = Record<string, number>;

/** `brelk.archivedAt` as read: anything but an object of numbers counts as empty. */
export function parseArchivedAt(raw: string | null): ArchivedAt {
  if (!raw) return {};
  try {
    const value: unknown = JSON.parse(raw);
    if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
    const out: ArchivedAt = {};
    for (const [k, v] of Object.entries(value)) if (typeof v === 'number' && Number.isFinite(v)) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

/**
 * One pass of the automatic unarchive: the archived rooms to bring back (new unread messages after
 * the archive time, not muted, not asked within 5 s), and the archive times to keep. A room seen
 * archived for the first time gets `now` and is not brought back on that pass.
 */
export function autoUnarchive(
  snap: Snapshot | null,
  recorded: ArchivedAt,
  asked: Map<string, number>,
  now: number,
): { unarchive: string[]; recorded: ArchivedAt } {
  const archived = archivedSet(snap);
  const next: ArchivedAt = {};
  const unarchive: string[] = [];
  for (const e of allEntries(snap)) {
    if (!archived.has(e.roomId)) continue;
    const at = recorded[e.roomId];
    if (at === undefined) {
      next[e.roomId] = now;
      continue;
    }
    next[e.roomId] = at;
    const r = e.record;
    if (!e.unread || r.muted === true || num(r.ts) <= at) continue;
    const last = asked.get(e.roomId);
    if (last !== undefined && now - last < AUTO_UNARCHIVE_GAP_MS) continue;
    unarchive.push(e.roomId);
  }
  return { unarchive, recorded: next };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The time label of a row: clock today, "yesterday", a weekday this week, else day and month. */
export function timeLabel(ts: number, now: number, lang: 'ru' | 'en'): string {
  if (!(ts >= 100_000_000_000)) return '';
  const at = new Date(ts);
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  const day = new Date(ts);
  day.setHours(0, 0, 0, 0);
  const days = Math.round((today.getTime() - day.getTime()) / 86_400_000);
  if (days <= 0) return `${at.getHours()}:${pad(at.getMinutes())}`;
  if (days === 1) return lang === 'en' ? 'yesterday' : 'вчера';
  if (days < 7) return at.toLocaleDateString(lang === 'en' ? 'en-GB' : 'ru-RU', { weekday: 'short' });
  return `${pad(at.getDate())}.${pad(at.getMonth() + 1)}`;
}

export interface PreviewInput {
  snap: Snapshot;
  entry: ListEntry;
  now: number;
  openRoom: string;
  draft: string;
}

export interface Preview {
  text: string;
  status?: UserStatus;
  draft?: boolean;
  typing?: boolean;
}

/** The preview line of a row: typing, a live status, a draft, the last message, else the status. */
export function previewLine({ snap, entry, now, openRoom, draft }: PreviewInput): Preview {
  const typists = (snap.typing?.[entry.roomId] ?? []).filter((u) => u !== snap.me);
  const typingWord = tr('печатает…', 'typing…');
  if (typists.length) {
    return { text: entry.kind === 'dm' ? typingWord : `${nameOf(snap, typists[0])} ${typingWord}`, typing: true };
  }
  const partner = entry.kind === 'dm' ? entry.record.userId : '';
  const status = partner ? userStatus(snap, partner, now) : null;
  if (status?.live && !entry.unread) return { text: status.text, status };
  if (openRoom !== entry.roomId && draft.trim()) {
    const collapsed = draft.replace(/\s+/g, ' ').trim();
    return { text: tr('Черновик', 'Draft') + ': ' + [...collapsed].slice(0, 120).join(''), draft: true };
  }
  const last = typeof entry.record.last === 'string' ? entry.record.last : '';
  if (last) {
    const summary = readSummary(last);
    if (summary) return { text: summaryText(summary) };
    const lastBy = 'lastBy' in entry.record ? entry.record.lastBy : '';
    const prefix = entry.record.mine === true ? tr('Вы: ', 'You: ') : entry.kind === 'group' && lastBy ? lastBy + ': ' : '';
    // A stored secret of the saved messages shows as its summary, never as its sealed text.
    const saved = entry.kind === 'group' && entry.record.saved === true;
    return { text: prefix + previewText((saved && secretEntrySummary(last)) || last) };
  }
  return status ? { text: status.text, status } : { text: '' };
}

/** The preview of a group row: its call, else the line, else the member count. */
export function groupPreview(input: PreviewInput): Preview {
  const { snap, entry } = input;
  if (snap.voice?.channelId === 'voice:' + entry.roomId) return { text: tr('звонок', 'in a call') };
  const call = roomCall(snap, entry.roomId);
  if (call) return { text: tr('идёт звонок · ', 'call in progress · ') + call.users.length };
  const line = previewLine(input);
  if (line.text) return line;
  const n = 'members' in entry.record ? entry.record.members.length : 0;
  return { text: `${n} ${membersWord(n)}` };
}
