// Who may do what to whom in a server, as the page decides which moderation actions to offer. The
// homeserver enforces the levels; these tests only keep actions out of sight of those who lack them.
import { tr } from '../lib/lang.svelte';
import type { ChannelView, ServerLevels, ServerView, Snapshot } from '../bridge/records';

export const OTHER_SERVER = 'other';
const DEFAULT_RIGHT_LEVEL = 50;

const num = (v: unknown, fallback: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export const isRealServer = (server: ServerView | null | undefined): server is ServerView =>
  !!server && server.id !== OTHER_SERVER;

export const myLevelIn = (server: ServerView | null | undefined): number => num(server?.myLevel, 0);

/** A member's level in the server: their `roles` entry, 0 when there is none. */
export const levelOf = (server: ServerView | null | undefined, userId: string): number =>
  num(server?.roles?.[userId], 0);

/** The level a right needs in the server, 50 when the record has none. */
export const rightLevel = (server: ServerView | null | undefined, key: keyof ServerLevels): number =>
  num(server?.levels?.[key], DEFAULT_RIGHT_LEVEL);

export function serverAllows(server: ServerView | null | undefined, key: keyof ServerLevels): boolean {
  return isRealServer(server) && myLevelIn(server) >= rightLevel(server, key);
}

export function outranksMember(server: ServerView | null | undefined, userId: string, me: string): boolean {
  return !!server && userId !== me && levelOf(server, userId) < myLevelIn(server);
}

export const memberIdsOf = (server: ServerView | null | undefined): string[] =>
  (server?.memberIds ?? []).filter((id) => typeof id === 'string');

const isMember = (server: ServerView | null | undefined, userId: string) => memberIdsOf(server).includes(userId);

/** A member of a real server whom the user outranks. */
function moderatable(server: ServerView | null | undefined, userId: string, me: string): server is ServerView {
  return isRealServer(server) && isMember(server, userId) && outranksMember(server, userId, me);
}

export const canKick = (server: ServerView | null | undefined, userId: string, me: string): boolean =>
  moderatable(server, userId, me) && serverAllows(server, 'kick');

export const canBan = (server: ServerView | null | undefined, userId: string, me: string): boolean =>
  moderatable(server, userId, me) && serverAllows(server, 'ban');

/** A time-out changes levels, so it needs the right to kick and the right to change levels. */
export const canTimeout = (server: ServerView | null | undefined, userId: string, me: string): boolean =>
  moderatable(server, userId, me) && serverAllows(server, 'kick') && serverAllows(server, 'power');

export const OWNER_LEVEL = 100;

/** Roles are handed out by owners only. */
export const canAssignRole = (server: ServerView | null | undefined, userId: string, me: string): boolean =>
  moderatable(server, userId, me) && myLevelIn(server) >= OWNER_LEVEL;

/** The name the snapshot knows, else the local part of the user id. */
export function displayName(snap: Snapshot | null | undefined, userId: string): string {
  const name = snap?.users?.[userId]?.name;
  return typeof name === 'string' && name ? name : localPart(userId);
}

export const localPart = (userId: string): string => userId.replace(/^@/, '').split(':')[0];

/** The end of the member's time-out in ms, 0 when the record lists none. */
export const timeoutUntil = (server: ServerView | null | undefined, userId: string): number =>
  Math.max(0, num(server?.timeouts?.[userId], 0));

export const timeoutActive = (server: ServerView | null | undefined, userId: string, now: number): boolean =>
  timeoutUntil(server, userId) > now;

export interface Choice {
  value: number;
  label: readonly [string, string];
}

export const PURGE_CHOICES: readonly Choice[] = [
  { value: 0, label: ['Не удалять', 'Don’t delete any'] },
  { value: 1, label: ['За последний час', 'Previous hour'] },
  { value: 6, label: ['За 6 часов', 'Previous 6 hours'] },
  { value: 12, label: ['За 12 часов', 'Previous 12 hours'] },
  { value: 24, label: ['За 24 часа', 'Previous 24 hours'] },
  { value: 72, label: ['За 3 дня', 'Previous 3 days'] },
  { value: 168, label: ['За 7 дней', 'Previous 7 days'] },
];

export const TIMEOUT_CHOICES: readonly Choice[] = [
  { value: 1, label: ['60 секунд', '60 seconds'] },
  { value: 5, label: ['5 минут', '5 minutes'] },
  { value: 10, label: ['10 минут', '10 minutes'] },
  { value: 60, label: ['1 час', '1 hour'] },
  { value: 1440, label: ['1 день', '1 day'] },
  { value: 10080, label: ['1 неделя', '1 week'] },
];

export const REASON_MAX = 200;

/** A typed reason as sent: trimmed, and none when nothing is left. */
export const reasonToSend = (typed: string): string | null => typed.trim() || null;

export function timeoutLabel(minutes: number): string {
  const known = TIMEOUT_CHOICES.find((c) => c.value === minutes);
  return known ? tr(...known.label) : tr(`${minutes} мин`, `${minutes} min`);
}

export type PeopleAction = 'ban' | 'kick';

export function peopleDialogTexts(action: PeopleAction, name: string, server: string) {
  if (action === 'ban')
    return {
      title: tr(`Забанить ${name}?`, `Ban ${name}?`),
      text: tr(
        `${name} выйдет из «${server}» и не сможет вернуться, даже по приглашению, пока вы не разбаните.`,
        `${name} will be removed from “${server}” and can’t come back, even with an invite, until unbanned.`,
      ),
      confirm: tr('Забанить', 'Ban'),
    };
  return {
    title: tr(`Выгнать ${name}?`, `Kick ${name}?`),
    text: tr(
      `${name} выйдет из «${server}» и всех каналов. Вернуться можно по новому приглашению.`,
      `${name} will be removed from “${server}” and all its channels. They can come back with a new invite.`,
    ),
    confirm: tr('Выгнать', 'Kick'),
  };
}

export function banToast(name: string, purgeHours: number, removed: unknown): string {
  const base = tr(`${name} забанен(а)`, `${name} was banned`);
  if (!purgeHours) return base;
  const count = typeof removed === 'number' && Number.isFinite(removed) ? removed : 0;
  return base + tr(`, удалено сообщений: ${count}`, `, messages deleted: ${count}`);
}

export const kickToast = (name: string): string => tr(`${name} выгнан(а)`, `${name} was kicked`);

export const timeoutToast = (name: string, minutes: number): string =>
  tr(`${name}: тайм-аут на ${timeoutLabel(minutes)}`, `${name} timed out for ${timeoutLabel(minutes)}`);

/** The server whose channel list holds the room (a voice channel's record carries "voice:" ahead). */
/** A room id without the "voice:" prefixes the page's voice channel records carry. */
export const bareRoomId = (id: string): string => id.replace(/^(voice:)+/, '');

/** The server whose channel list holds the room, and that channel's record. */
export function channelOfRoom(snap: Snapshot | null | undefined, roomId: string): { server: ServerView; channel: ChannelView } | null {
  const bare = bareRoomId(roomId);
  for (const [serverId, list] of Object.entries(snap?.channels ?? {})) {
    const channel = list.find((c) => bareRoomId(c.id) === bare);
    const server = channel ? snap?.servers?.find((s) => s.id === serverId) : undefined;
    if (channel) return server ? { server, channel } : null;
  }
  return null;
}

export function serverOfRoom(snap: Snapshot | null | undefined, roomId: string): ServerView | null {
  return channelOfRoom(snap, roomId)?.server ?? null;
}
