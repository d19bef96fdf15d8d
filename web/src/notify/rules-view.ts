// What the notifications settings page lists: every room the user can give a rule (servers, their
// channels, direct chats, groups), the rule it has now, and the choices of a timed mute.
import type { NotifyRuleView, Snapshot } from '../bridge/records';
import type { Text } from '../lib/lang.svelte';

export type NotifyLevel = 'all' | 'mentions' | 'nothing';

export interface RuleRoom {
  id: string;
  name: Text;
  kind: 'server' | 'channel' | 'dm' | 'group';
  /** The server a channel belongs to, for its label. */
  server?: Text;
}

export interface RuleRow extends RuleRoom {
  level: NotifyLevel;
  suppressEveryone: boolean;
  /** The mute's end in ms since the epoch, -1 for ever, 0 when not muted. */
  mutedUntil: number;
}

/** Minutes sent as `muteMin`: 0 lifts the mute, -1 mutes for ever. */
export const MUTE_CHOICES: { minutes: number; label: Text }[] = [
  { minutes: 15, label: ['На 15 минут', 'For 15 minutes'] },
  { minutes: 60, label: ['На 1 час', 'For 1 hour'] },
  { minutes: 480, label: ['На 8 часов', 'For 8 hours'] },
  { minutes: 1440, label: ['На 24 часа', 'For 24 hours'] },
  { minutes: -1, label: ['Пока не включу', 'Until I turn it back on'] },
];

const text = (name: string | [string, string]): Text => (typeof name === 'string' ? [name, name] : name);

/** The rooms of the snapshot, servers each followed by their channels, then direct chats and groups. */
export function ruleRooms(snap: Pick<Snapshot, 'servers' | 'channels' | 'dms' | 'groups'> | null): RuleRoom[] {
  if (!snap) return [];
  const rooms: RuleRoom[] = [];
  for (const server of snap.servers ?? []) {
    if (server.id === 'other') continue;
    rooms.push({ id: server.id, name: text(server.name), kind: 'server' });
    for (const channel of snap.channels?.[server.id] ?? []) {
      rooms.push({ id: channel.id, name: text(channel.name), kind: 'channel', server: text(server.name) });
    }
  }
  for (const dm of snap.dms ?? []) rooms.push({ id: dm.roomId, name: text(dm.peer), kind: 'dm' });
  for (const group of snap.groups ?? []) rooms.push({ id: group.roomId, name: text(group.name), kind: 'group' });
  return rooms;
}

/** Whether a stored rule still changes anything at `now`. */
export function ruleMatters(rule: NotifyRuleView | undefined, now: number): boolean {
  if (!rule) return false;
  const muted = rule.mutedUntil !== undefined && (rule.mutedUntil === -1 || rule.mutedUntil > now);
  return muted || (rule.level !== undefined && rule.level !== 'all') || rule.suppressEveryone === true;
}

/** The rooms that have a rule of their own, in the order of `rooms`; rules of rooms the snapshot no
 *  longer lists are shown by id so they can still be reset. A key that is no room id names no room and is
 *  not listed. */
export function ruleRows(rooms: RuleRoom[], rules: Record<string, NotifyRuleView>, now: number): RuleRow[] {
  const row = (room: RuleRoom, rule: NotifyRuleView): RuleRow => ({
    ...room,
    level: rule.level ?? 'all',
    suppressEveryone: rule.suppressEveryone === true,
    mutedUntil: rule.mutedUntil !== undefined && (rule.mutedUntil === -1 || rule.mutedUntil > now) ? rule.mutedUntil : 0,
  });
  const known = new Set(rooms.map((r) => r.id));
  const rows = rooms.filter((r) => ruleMatters(rules[r.id], now)).map((r) => row(r, rules[r.id]));
  for (const [id, rule] of Object.entries(rules)) {
    if (!known.has(id) && id.startsWith('!') && ruleMatters(rule, now)) rows.push(row({ id, name: [id, id], kind: 'channel' }, rule));
  }
  return rows;
}

/** "Без звука до 14:30" / "Muted until 2:30 PM", or "for ever", for a row's mute. */
export function muteText(until: number, lang: 'ru' | 'en', now: number): string {
  if (until === -1) return lang === 'ru' ? 'Без звука, пока не включите' : 'Muted until you turn it back on';
  const end = new Date(until);
  const today = new Date(now).toDateString() === end.toDateString();
  const locale = lang === 'ru' ? 'ru-RU' : 'en-US';
  const time = today
    ? end.toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit' })
    : end.toLocaleString(locale, { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' });
  return lang === 'ru' ? `Без звука до ${time}` : `Muted until ${time}`;
}
