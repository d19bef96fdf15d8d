// A voice channel's shared status and member limit as the channel list shows and edits them.
import { tr } from '../lib/lang.svelte';
import type { ChannelView, ServerView } from '../stores/snapshot';

export const STATUS_MAX = 120;
const FULL_BYPASS_LEVEL = 50;

const num = (v: unknown, fallback: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The channel's status text ("" for none). */
export const channelStatus = (channel: ChannelView): string => (typeof channel.status === 'string' ? channel.status : '');

/** The channel's member limit (0 for none). */
export const channelLimit = (channel: ChannelView): number => Math.max(0, Math.trunc(num(channel.limit, 0)));

/** The user's level in the server (0 when the record says nothing). */
export const myLevel = (server: ServerView | null | undefined): number => num(server?.myLevel, 0);

/** Whether the user may set limits: their level reaches the server's level for channels (50 by default). */
export function canSetLimit(server: ServerView | null | undefined): boolean {
  return myLevel(server) >= num(server?.levels?.channels, 50);
}

/** The limit as sent: the entered number to the nearest integer within 0..99; anything else 0. A number
 * field may hand over a number or, emptied, null. */
export function limitToSend(entered: string | number | null): number {
  const text = entered === null ? '' : String(entered);
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n)) return 0;
  return Math.min(99, Math.max(0, Math.round(n)));
}

/** The status as sent: trimmed at both ends. */
export const statusToSend = (entered: string): string => entered.trim();

/** Whether a join is held back: the channel is at its limit and the user's level is below 50. */
export function channelFull(count: number, limit: number, level: number): boolean {
  return limit > 0 && count >= limit && level < FULL_BYPASS_LEVEL;
}

/** The toast of a join held back by the limit. */
export const fullText = (count: number, limit: number): string =>
  tr(`Канал заполнен: ${count}/${limit}. Попробуйте позже или другой канал.`, `The channel is full: ${count}/${limit}. Try later or another channel.`);

/** The toast of a failed change. */
export function metaErrorText(error: string): string {
  if (error.includes('status is for moderators') || error.includes('M_FORBIDDEN')) {
    return tr('В этом канале менять это могут только модераторы.', 'Only moderators can change this in this channel.');
  }
  return tr('Не получилось: ', 'Failed: ') + error.slice(0, 160);
}

/** The member count's title beside a limit. */
export const limitTitle = (count: number, limit: number): string =>
  tr(`В канале ${count} из ${limit}`, `${count} of ${limit} in the channel`);
