// Entries of the quick switcher: what can be found, and in which order.
import { services } from '../app/services';
import type { Text } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { localPart } from './search';

export type EntryKind = 'saved' | 'group' | 'user' | 'space' | 'text' | 'voice';

export interface SwitcherEntry {
  kind: EntryKind;
  id: string;
  name: string;
  sub: string;
  hue?: number;
  short?: string;
  avatar?: string;
  serverId?: string;
  /** DM partners, for the default list. */
  partner?: boolean;
  ts?: number;
}

const PREFIX: Record<string, EntryKind> = { '@': 'user', '#': 'text', '!': 'voice', '*': 'space' };

export interface Query {
  kind: EntryKind | null;
  text: string;
}

export function parseQuery(raw: string): Query {
  const kind = PREFIX[raw.charAt(0)] ?? null;
  return { kind, text: (kind ? raw.slice(1) : raw).trim() };
}

export function buildEntries(snap: Snapshot, pick: (t: Text) => string): SwitcherEntry[] {
  const out: SwitcherEntry[] = [];
  const savedRoom = (snap.groups ?? []).find((g) => g.saved === true);
  out.push({ kind: 'saved', id: savedRoom?.roomId ?? '', name: pick(['Избранное', 'Saved Messages']), sub: pick(['Сообщения себе', 'Notes to self']) });
  for (const g of snap.groups ?? []) {
    if (g.saved === true) continue;
    const members = Array.isArray(g.members) ? g.members.length : 0;
    out.push({ kind: 'group', id: g.roomId, name: g.name ?? '', sub: pick(['Группа · ', 'Group · ']) + members, avatar: g.avatar, ts: g.ts || 0 });
  }
  const people = new Map<string, boolean>();
  for (const d of snap.dms ?? []) if (d.userId && d.userId !== snap.me) people.set(d.userId, true);
  for (const s of snap.servers ?? []) {
    for (const id of s.memberIds ?? []) if (id !== snap.me && !people.has(id)) people.set(id, false);
  }
  for (const [id, partner] of people) {
    const user = snap.users?.[id];
    const status = services.userStatus(id)?.text;
    out.push({
      kind: 'user', id, name: user?.name ?? localPart(id), sub: status || '@' + localPart(id), hue: user?.hue,
      avatar: user?.avatar, partner,
    });
  }
  for (const s of snap.servers ?? []) {
    if (s.id === 'other') continue;
    const name = pick(s.name ?? '');
    out.push({ kind: 'space', id: s.id, name, sub: pick(['Сервер', 'Server']), hue: s.hue, short: s.short, avatar: s.avatar });
    for (const c of snap.channels?.[s.id] ?? []) {
      out.push({ kind: c.kind === 'voice' ? 'voice' : 'text', id: c.id, name: c.name, sub: name, serverId: s.id });
    }
  }
  return out;
}

const WEIGHT: Record<EntryKind, number> = { user: 0, saved: 0, group: 0, text: 0.1, voice: 0.2, space: 0.2 };

/** Rank and cut the entries for a query: at most 9. */
export function rankEntries(all: SwitcherEntry[], raw: string): SwitcherEntry[] {
  const { kind, text } = parseQuery(raw);
  const t = text.toLowerCase();
  let list: SwitcherEntry[];
  if (t) {
    list = all.filter(
      (e) =>
        (!kind || e.kind === kind) &&
        (e.name.toLowerCase().includes(t) || e.sub.toLowerCase().includes(t) || (e.kind === 'user' && localPart(e.id).toLowerCase().includes(t))),
    );
  } else if (kind) {
    list = all.filter((e) => e.kind === kind);
  } else {
    const groups = all
      .filter((e) => e.kind === 'group')
      .map((e, i) => ({ e, i }))
      .sort((a, b) => (b.e.ts ?? 0) - (a.e.ts ?? 0) || a.i - b.i)
      .slice(0, 3)
      .map((x) => x.e);
    list = [
      ...all.filter((e) => e.kind === 'user' && e.partner),
      ...all.filter((e) => e.kind === 'space'),
      ...all.filter((e) => e.kind === 'saved'),
      ...groups,
    ];
  }
  const rank = (e: SwitcherEntry) =>
    (e.kind === 'saved' && !t ? -1 : 0) + (e.name.toLowerCase().startsWith(t) ? 0 : 1) + WEIGHT[e.kind];
  return list
    .map((e, i) => ({ e, i, r: rank(e) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .slice(0, 9)
    .map((x) => x.e);
}

/** Message hits show only without a prefix and from three typed characters. */
export const wantsHits = (raw: string) => !parseQuery(raw).kind && raw.trim().length >= 3;
