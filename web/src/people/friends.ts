// Friendship as the page sees it: the friend status of a user, the contact gate in front of every
// message and call, the texts of friend command failures, relative times and the status line of a user.
import { parseCommandError } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import type { DmView, FriendsView, IncomingRequest, OutgoingRequest, Snapshot } from '../stores/snapshot';

export type { FriendEntry, FriendsView } from '../stores/snapshot';
export type IncomingEntry = IncomingRequest;
export type OutgoingEntry = OutgoingRequest;

export type FriendStatus = 'friend' | 'outgoing' | 'incoming' | 'none';

export interface RoomCall {
  users: string[];
  since: number;
  live: boolean;
  video: boolean;
}

const list = <T>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The snapshot's `friends`, with missing lists empty. */
export function friendsOf(snap: Snapshot | null): FriendsView {
  const f: Partial<FriendsView> = snap?.friends ?? {};
  return { friends: list(f.friends), incoming: list(f.incoming), outgoing: list(f.outgoing) };
}

export function friendStatus(snap: Snapshot | null, userId: string): FriendStatus {
  const f = friendsOf(snap);
  if (f.friends.some((e) => e.userId === userId)) return 'friend';
  if (f.outgoing.some((e) => e.userId === userId)) return 'outgoing';
  if (f.incoming.some((e) => e.userId === userId && e.chat !== true)) return 'incoming';
  return 'none';
}

/** The user's direct conversation that has a room, if any. */
export function dmWith(snap: Snapshot | null, userId: string): DmView | null {
  return (snap?.dms ?? []).find((d) => d.userId === userId && typeof d.roomId === 'string' && d.roomId) ?? null;
}

/**
 * The contact gate: null when the user may be messaged or called, else the info text that stops it.
 * A pending request in either direction blocks both until a direct room exists.
 */
export function contactGate(snap: Snapshot | null, userId: string): string | null {
  const status = friendStatus(snap, userId);
  if (status !== 'outgoing' && status !== 'incoming') return null;
  if ((snap?.dms ?? []).some((d) => d.userId === userId)) return null;
  return status === 'outgoing'
    ? tr('Сначала дождитесь, когда примут заявку в друзья.', 'Wait until your friend request is accepted.')
    : tr(
        'Сначала примите заявку в друзья — тогда можно писать и звонить.',
        'Accept the friend request first — then you can message and call.',
      );
}

/** A failure's text as the bridge shows it: no "code:…: " prefix and no rate-limit tail. */
export function displayText(failure: unknown): string {
  return parseCommandError(failure).raw.replace(/\s+retry_after_ms=\d+/g, '').trim();
}

const FRIEND_ERRORS: Array<{ test: (t: string) => boolean; ru: string; en: string }> = [
  {
    test: (t) => t.includes('no such user'),
    ru: 'Такого пользователя нет — проверьте имя (как при входе, например ulvik).',
    en: 'No such user — check the name (as used to sign in, e.g. ulvik).',
  },
  {
    test: (t) => t.includes('bad user id'),
    ru: 'Имя — латиница, цифры, точка, дефис или подчёркивание.',
    en: 'Use Latin letters, digits, dot, dash or underscore.',
  },
  { test: (t) => t.includes('yourself'), ru: 'Это вы 🙂', en: 'That’s you 🙂' },
  {
    test: (t) => t.includes('friend request pending'),
    ru: 'Сначала дождитесь, когда примут заявку в друзья.',
    en: 'Wait until your friend request is accepted.',
  },
  {
    test: (t) => t.includes('friend request incoming'),
    ru: 'Сначала примите заявку в друзья — тогда можно писать и звонить.',
    en: 'Accept the friend request first — then you can message and call.',
  },
  {
    test: (t) => /m_forbidden|forbidden|only the owner/i.test(t),
    ru: 'Нет прав на это действие.',
    en: 'You don’t have permission to do this.',
  },
  {
    test: (t) => t.includes('group is full'),
    ru: 'В группе уже 10 человек — больше нельзя.',
    en: 'The group already has 10 people.',
  },
  {
    test: (t) => t.includes('M_LIMIT_EXCEEDED') || t.includes('429'),
    ru: 'Слишком часто — попробуйте через минуту.',
    en: 'Too many requests — try again in a minute.',
  },
];

/** What the page says when a friend, direct-message or group command fails. */
export function friendsErrorText(failure: unknown): string {
  const shown = displayText(failure);
  const rule = FRIEND_ERRORS.find((r) => r.test(shown));
  if (rule) return tr(rule.ru, rule.en);
  return tr('Не получилось: ', 'Failed: ') + [...shown].slice(0, 200).join('');
}

/** The login of a user id: no "@" and no server part. */
export const loginOf = (userId: string): string => userId.replace(/^@+/, '').split(':')[0];

export function nameOf(snap: Snapshot | null, userId: string): string {
  const name = snap?.users?.[userId]?.name;
  return typeof name === 'string' && name ? name : loginOf(userId);
}

/** "just now", "5 min", "3 h", "2 d": how long ago a moment was, never negative. */
export function relativeTime(at: number, now: number): string {
  const seconds = Math.max(0, (now - at) / 1000);
  if (seconds < 90) return tr('только что', 'just now');
  const m = Math.round(seconds / 60);
  if (m < 60) return tr(`${m} мин`, `${m} min`);
  const h = Math.round(m / 60);
  if (h < 24) return tr(`${h} ч`, `${h} h`);
  const d = Math.round(h / 24);
  return tr(`${d} дн`, `${d} d`);
}

export function lastSeenText(at: number, now: number, capital = false): string {
  const recent = Math.max(0, (now - at) / 1000) < 90;
  const rel = relativeTime(at, now);
  const t = recent ? tr(`был(а) ${rel}`, `last seen ${rel}`) : tr(`был(а) ${rel} назад`, `last seen ${rel} ago`);
  return capital ? t.charAt(0).toUpperCase() + t.slice(1) : t;
}

/** The room's call as the views see it: none while the user is in that room's voice already. */
export function roomCall(snap: Snapshot | null, roomId: string): RoomCall | null {
  if (!snap || !roomId) return null;
  if (snap.voice?.channelId === 'voice:' + roomId) return null;
  const entry = [...(snap.dms ?? []), ...(snap.groups ?? [])].find((e) => e.roomId === roomId);
  const call = entry?.call;
  if (!call || typeof call !== 'object') return null;
  return { users: list(call.users), since: num(call.since), live: call.live === true, video: call.video === true };
}

export type StatusIcon = 'call' | 'screen' | 'webcam' | 'speaker' | 'music' | 'gamepad' | null;

export interface UserStatus {
  text: string;
  live: boolean;
  icon: StatusIcon;
}

/** The server voice channel a user is in, with its server. */
export function voiceChannelOf(
  snap: Snapshot | null,
  userId: string,
): { serverId: string; serverName: string; channelId: string; channelName: string; count: number; users: string[] } | null {
  for (const [serverId, channels] of Object.entries(snap?.channels ?? {})) {
    for (const c of channels ?? []) {
      const users = list(c.voice);
      if (c.kind !== 'voice' || !users.includes(userId)) continue;
      const server = (snap?.servers ?? []).find((s) => s.id === serverId);
      const serverName = typeof server?.name === 'string' ? server.name : '';
      return { serverId, serverName, channelId: c.id, channelName: c.name, count: users.length, users };
    }
  }
  return null;
}

const quoted = (name: string) => tr(`«${name}»`, `“${name}”`);
const MUSIC = /music|listen|spotify|музык|слуша/i;

/** A user who shares a screen in the user's own voice session. */
export function sharesScreen(snap: Snapshot | null, userId: string): boolean {
  return (snap?.voice?.streams ?? []).some((s) => s.owner === userId && s.source !== 'camera');
}

/** The status line of a user; `contextServer` is the server the page shows, if any. */
export function userStatus(snap: Snapshot | null, userId: string, now: number, contextServer: string | null = null): UserStatus | null {
  if (!snap) return null;
  const voice = snap.voice;
  const inMyCall = (voice?.members ?? []).some((m) => m.userId === userId);
  if (voice && voice.dm === userId && inMyCall) return { text: tr('В звонке с вами', 'In a call with you'), live: true, icon: 'call' };
  const dm = dmWith(snap, userId);
  if (dm && roomCall(snap, dm.roomId)?.users.includes(userId)) {
    return { text: tr('В звонке — ждёт вас', 'In the call — waiting for you'), live: true, icon: 'call' };
  }
  const channel = voiceChannelOf(snap, userId);
  if (sharesScreen(snap, userId)) {
    const name = channel?.channelName ?? '';
    return { text: tr('Показывает экран', 'Sharing screen') + (name ? ' · ' + name : ''), live: true, icon: 'screen' };
  }
  if (channel) {
    const lead = contextServer && contextServer !== channel.serverId ? channel.serverName + ' · ' : tr('В голосовом ', 'In voice ');
    const camera = voice?.channelId === channel.channelId && (voice.members ?? []).some((m) => m.userId === userId && m.camera === true);
    return { text: lead + quoted(channel.channelName), live: true, icon: camera ? 'webcam' : 'speaker' };
  }
  const user = snap.users?.[userId] ?? {};
  const activity = text(user.activity);
  if (activity) return { text: activity, live: false, icon: MUSIC.test(activity) ? 'music' : 'gamepad' };
  if (snap.presenceKnown !== true) return null;
  const lastActive = num(user.lastActive);
  switch (user.presence) {
    case 'dnd':
      return { text: tr('Не беспокоить', 'Do not disturb'), live: false, icon: null };
    case 'idle':
      return { text: tr('Отошёл', 'Away') + (lastActive ? ' · ' + relativeTime(lastActive, now) : ''), live: false, icon: null };
    case 'offline':
      return lastActive ? { text: lastSeenText(lastActive, now), live: false, icon: null } : null;
    default:
      return null;
  }
}

/** The presence line of the profile panel; null while presence is unknown. */
export function presenceLine(snap: Snapshot | null, userId: string, now: number): string | null {
  if (snap?.presenceKnown !== true) return null;
  const user = snap.users?.[userId] ?? {};
  switch (user.presence) {
    case 'online':
      return tr('В сети', 'Online');
    case 'idle':
      return tr('Отошёл', 'Away');
    case 'dnd':
      return tr('Не беспокоить', 'Do not disturb');
    default:
      return num(user.lastActive) ? lastSeenText(num(user.lastActive), now, true) : tr('Не в сети', 'Offline');
  }
}

export type FriendsTab = 'online' | 'all' | 'pending';

const offline = (snap: Snapshot, id: string) => (snap.users?.[id]?.presence ?? 'offline') === 'offline';

/** The friends listed in a tab, those in voice or not offline first, then by name. */
export function friendsInTab(snap: Snapshot | null, tab: 'online' | 'all'): string[] {
  if (!snap) return [];
  const known = snap.presenceKnown === true;
  const active = (id: string) => !!voiceChannelOf(snap, id) || (known && !offline(snap, id));
  const ids = [...new Set(friendsOf(snap).friends.map((f) => f.userId))];
  const shown = tab === 'online' && known ? ids.filter(active) : ids;
  return shown
    .map((id) => ({ id, up: active(id), name: nameOf(snap, id) }))
    .sort((a, b) => (a.up === b.up ? a.name.localeCompare(b.name) : a.up ? -1 : 1))
    .map((e) => e.id);
}

export function friendsHeader(snap: Snapshot | null, tab: 'online' | 'all', count: number): string {
  const all = tab === 'all' || snap?.presenceKnown !== true;
  return (all ? tr('Все друзья', 'All friends') : tr('В сети', 'Online')) + ' — ' + count;
}

/** The short status of a friend's row on the friends page; null when there is nothing to say. */
export function friendRowStatus(snap: Snapshot | null, userId: string): { text: string; live: boolean } | null {
  if (!snap) return null;
  const channel = voiceChannelOf(snap, userId);
  if (channel) return { text: tr('в голосовом ', 'in voice ') + quoted(channel.channelName), live: true };
  if (snap.presenceKnown !== true) return null;
  const words: Record<string, [string, string]> = {
    online: ['в сети', 'online'],
    idle: ['отошёл', 'away'],
    dnd: ['не беспокоить', 'do not disturb'],
  };
  const w = words[text(snap.users?.[userId]?.presence)] ?? ['не в сети', 'offline'];
  return { text: tr(w[0], w[1]), live: false };
}

/** The toast after a request from the add box, by what the user was before it. */
export function addedToastText(before: { friend: boolean; incoming: boolean }, name: string): string {
  if (before.friend) return tr('Вы уже друзья с ', 'You are already friends with ') + name;
  if (before.incoming) return tr('Теперь вы друзья с ', 'You are now friends with ') + name;
  return tr('Заявка отправлена: ', 'Friend request sent to ') + name;
}

/** The line under an incoming entry. */
export function incomingLine(entry: Pick<IncomingEntry, 'userId' | 'roomId' | 'group' | 'chat'>): string {
  if (entry.group) return tr(`Зовёт в группу «${entry.group}»`, `Invites you to “${entry.group}”`);
  if (entry.chat === true) return tr('Хочет написать вам', 'Wants to message you');
  return tr('Заявка в друзья', 'Friend request');
}

/** Friends that are live or busy with something, at most six, for "Active now". */
export function activeNow(snap: Snapshot | null, now: number): Array<{ userId: string; status: UserStatus }> {
  const out: Array<{ userId: string; status: UserStatus }> = [];
  for (const { userId } of friendsOf(snap).friends) {
    const status = userStatus(snap, userId, now);
    const activity = text(snap?.users?.[userId]?.activity);
    if (status && (status.live || activity)) out.push({ userId, status });
    if (out.length === 6) break;
  }
  return out;
}

/** The activity text without its verb: "Playing Chess" reads "Chess". */
export const bareActivity = (activity: string): string =>
  activity.replace(/^(Играет в |Playing |Слушает |Listening to )/, '');

export function peopleCount(n: number): string {
  return tr(`${n} чел.`, `${n} ${n === 1 ? 'person' : 'people'}`);
}

/** A user as the round picture takes it. */
export function avatarUserOf(snap: Snapshot | null, userId: string): { id: string; name: string; hue: number; presence?: string; avatar?: string } {
  const u = snap?.users?.[userId];
  return {
    id: userId,
    name: nameOf(snap, userId),
    hue: u?.hue ?? 0,
    presence: snap?.presenceKnown === true ? u?.presence : undefined,
    avatar: u?.avatar || undefined,
  };
}
