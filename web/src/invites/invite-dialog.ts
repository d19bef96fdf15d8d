// What the invite dialog works out: whom it offers, how it labels a link's terms, which stored link it
// offers again, and the texts of its failures.
import type { InviteLinkView } from '../bridge/records';
import { tr } from '../lib/lang.svelte';
import { friendsOf, nameOf, voiceChannelOf } from '../people/friends';
import { memberIdsOf } from '../servers/moderation';
import type { ServerView, Snapshot } from '../stores/snapshot';
import { decodeJoinToken, DEFAULT_SERVER_NAME } from './invites';

export const LIFETIMES = [1, 6, 12, 24, 168, 0] as const;
export const USE_LIMITS = [0, 1, 5, 10, 25, 50, 100] as const;
export const DEFAULT_LIFETIME = 168;
export const NEWCOMER_LIFETIME = 168;
const HOUR_MS = 3_600_000;

/** The first form for 1, the second for 2 to 4, the third otherwise. */
export const wordForm = (n: number, one: string, few: string, many: string): string =>
  n === 1 ? one : n >= 2 && n <= 4 ? few : many;

export function lifetimeLabel(hours: number): string {
  if (hours === 0) return tr('бессрочно', 'never expires');
  if (hours < 24) return tr(`${hours} ${wordForm(hours, 'час', 'часа', 'часов')}`, `${hours} hour${hours === 1 ? '' : 's'}`);
  if (hours === 24) return tr('1 день', '1 day');
  const days = Math.round(hours / 24);
  return tr(`${days} дней`, `${days} days`);
}

export function useLimitLabel(uses: number): string {
  if (uses === 0) return tr('без лимита', 'no limit');
  return tr(`${uses} ${wordForm(uses, 'раз', 'раза', 'раз')}`, `${uses} use${uses === 1 ? '' : 's'}`);
}

/** The search text as the list compares it. */
export const searchQuery = (typed: string): string => typed.trim().toLowerCase().replace(/^@/, '');

const localPartOf = (userId: string): string => userId.replace(/^@/, '').split(':')[0].toLowerCase();
const isOnline = (snap: Snapshot | null, userId: string): boolean => {
  const presence = snap?.users?.[userId]?.presence;
  return presence === 'online' || presence === 'idle' || presence === 'dnd';
};

export interface FriendRow {
  userId: string;
  name: string;
  member: boolean;
}

/** The friends the list shows for the query, best first. */
export function friendRows(snap: Snapshot | null, server: ServerView | null | undefined, query: string): FriendRow[] {
  const me = snap?.me ?? '';
  const members = new Set(memberIdsOf(server));
  const rows = friendsOf(snap)
    .friends.map((f) => f.userId)
    .filter((id) => typeof id === 'string' && id !== me)
    .map((userId) => ({ userId, name: nameOf(snap, userId), member: members.has(userId) }))
    .filter((row) =>
      query ? row.name.toLowerCase().includes(query) || row.userId.toLowerCase().includes(query) : !row.member,
    );
  const rank = (row: FriendRow) => {
    if (row.member) return 3;
    if (!isOnline(snap, row.userId)) return 2;
    return voiceChannelOf(snap, row.userId) ? 0 : 1;
  };
  return rows.sort((a, b) => rank(a) - rank(b) || a.name.localeCompare(b.name));
}

/** The friends of the user who are members of the server already. */
export function friendsHere(snap: Snapshot | null, server: ServerView | null | undefined): number {
  const members = new Set(memberIdsOf(server));
  const me = snap?.me ?? '';
  return friendsOf(snap).friends.filter((f) => f.userId !== me && members.has(f.userId)).length;
}

export function friendsHereText(count: number): string {
  return tr(
    `${count} ${wordForm(count, 'друг', 'друга', 'друзей')} уже на сервере`,
    `${count} friend${count === 1 ? ' is' : 's are'} already here`,
  );
}

/** A row's second line: a member, a friend in voice, or the friend's presence. */
export function friendLine(snap: Snapshot | null, userId: string, member: boolean): string {
  if (member) return tr('уже на сервере', 'already here');
  const voice = voiceChannelOf(snap, userId);
  if (voice) return tr(`в голосовом «${voice.channelName}»`, `in voice “${voice.channelName}”`);
  switch (snap?.users?.[userId]?.presence) {
    case 'online':
      return tr('в сети', 'online');
    case 'idle':
      return tr('отошёл', 'away');
    case 'dnd':
      return tr('не беспокоить', 'do not disturb');
    default:
      return tr('не в сети', 'offline');
  }
}

const LOGIN = /^[a-z0-9._=-]+(?::[a-z0-9.-]+)?$/;

/** The typed login's row: the user it names and whether someone of that login is a member already. */
export interface LoginRow {
  login: string;
  userId: string;
  member: boolean;
}

export function loginRow(query: string, listed: readonly FriendRow[], server: ServerView | null | undefined): LoginRow | null {
  if (!LOGIN.test(query)) return null;
  const local = query.split(':')[0];
  if (listed.some((row) => localPartOf(row.userId) === local)) return null;
  const userId = '@' + (query.includes(':') ? query : `${query}:${DEFAULT_SERVER_NAME}`);
  const member = memberIdsOf(server).some((id) => localPartOf(id) === local);
  return { login: query, userId, member };
}

/** The red tag of a failed invitation. */
export function inviteFailureTag(failure: string): string {
  if (failure.includes('no such user')) return tr('нет такого', 'no such user');
  if (failure.toLowerCase().includes('forbidden')) return tr('нет прав', 'not allowed');
  return tr('не вышло', 'failed');
}

/** The error line of a failed link; `text` is the failure's user text. */
export function linkFailureText(failure: string, text: string): string {
  if (failure.includes('invite_quota')) return text;
  if (failure.includes('links_closed') || failure.includes('M_FORBIDDEN') || failure.toLowerCase().includes('forbidden')) {
    return tr(
      'На этом сервере ссылки создают только владелец и модераторы (Настройки сервера → Права → «Кто может приглашать»).',
      'On this server only the owner and moderators create links (Server settings → Permissions → “Who can invite”).',
    );
  }
  return tr('Не получилось создать ссылку: ', 'Could not create a link: ') + text;
}

/** The last ordinary link made for a place. */
export interface StoredLink {
  url: string;
  expires: number;
  maxUses: number;
  channel: string;
  ttl: number;
}

export const STORED_LINKS_KEY = 'brelk.inviteLinks';
export const placeKey = (serverId: string, channelId?: string | null): string => `${serverId}|${channelId ?? ''}`;

function isStoredLink(value: unknown): value is StoredLink {
  const v = value as Partial<StoredLink> | null;
  return !!v && typeof v === 'object' && typeof v.url === 'string' && typeof v.expires === 'number' &&
    typeof v.maxUses === 'number' && typeof v.ttl === 'number';
}

export function readStoredLinks(storage: Pick<Storage, 'getItem'>): Record<string, StoredLink> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(STORED_LINKS_KEY) ?? '{}');
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    return Object.fromEntries(Object.entries(parsed).filter(([, v]) => isStoredLink(v))) as Record<string, StoredLink>;
  } catch {
    return {};
  }
}

export function storeLink(storage: Pick<Storage, 'getItem' | 'setItem'>, key: string, link: StoredLink): void {
  try {
    storage.setItem(STORED_LINKS_KEY, JSON.stringify({ ...readStoredLinks(storage), [key]: link }));
  } catch {
    // A full or closed storage only costs the reuse.
  }
}

export const newStoredLink = (url: string, ttl: number, maxUses: number, channel: string | null | undefined, now: number): StoredLink => ({
  url,
  expires: ttl === 0 ? 0 : now + ttl * HOUR_MS,
  maxUses,
  channel: channel ?? '',
  ttl,
});

/** The stored link has the chosen terms and lasts more than another hour. */
export const storedFits = (link: StoredLink | undefined, ttl: number, maxUses: number, now: number): link is StoredLink =>
  !!link && link.ttl === ttl && link.maxUses === maxUses && (link.expires === 0 || link.expires > now + HOUR_MS);

/** The server's list still shows the stored link active; no list at all counts as yes. */
export function stillActive(list: readonly InviteLinkView[] | null, stored: StoredLink): boolean {
  if (!list) return true;
  const id = decodeJoinToken(stored.url)?.l;
  return list.some((entry) => entry.active && (entry.url ? entry.url === stored.url : !!id && entry.id === id));
}

/** What is copied: in newcomer mode a line that says where to, else the bare link. */
export function copiedText(link: string, newcomer: boolean, server: string): string {
  if (!newcomer) return link;
  return tr('Заходи ко мне в Brelk', 'Join me on Brelk') + (server ? tr(` — сервер «${server}»`, ` — “${server}”`) : '') + ': ' + link;
}

/** The system share sheet's text. */
export function sharedText(newcomer: boolean, server: string): string {
  if (newcomer) return tr('Заходи ко мне в Brelk', 'Join me on Brelk') + (server ? tr(` — сервер «${server}»`, ` — “${server}”`) : '');
  return tr('Приглашение', 'Invite') + (server ? tr(` на сервер «${server}»`, ` to “${server}”`) : '') + tr(' в Brelk', ' on Brelk');
}
