// Calls as text: the summary message the caller's page posts, how it reads back, the running time,
// the banner and strip wording, and the voice-channel invitation.
import { pluralEn, pluralRu } from '../lib/format';
import { tr } from '../lib/lang.svelte';

export const SUMMARY_PREFIX = '📞 Brelk call · ';

export type Summary = { kind: 'missed' } | { kind: 'declined' } | { kind: 'done'; seconds: number };

const two = (n: number) => String(n).padStart(2, '0');

/** "1:05:09" from an hour on, else "4:07": the clock form of a duration in seconds. */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h > 0) return `${h}:${two(m)}:${two(s % 60)}`;
  return `${m}:${two(s % 60)}`;
}

/** The text of a summary message. */
export function summaryMessage(summary: Summary): string {
  return SUMMARY_PREFIX + (summary.kind === 'done' ? clockText(summary.seconds) : summary.kind);
}

const DURATION = /^(?:(\d+):)?(\d{1,2}):(\d{2})$/;

/** A message text read back as a summary; null for an ordinary message. */
export function readSummary(text: string): Summary | null {
  if (!text.startsWith(SUMMARY_PREFIX)) return null;
  const rest = text.slice(SUMMARY_PREFIX.length).trim();
  if (rest === 'missed' || rest === 'declined') return { kind: rest };
  const m = DURATION.exec(rest);
  if (!m) return null;
  const seconds = Number(m[1] ?? 0) * 3600 + Number(m[2]) * 60 + Number(m[3]);
  return { kind: 'done', seconds };
}

/** How a summary shows in the message list and the chat list. */
export function summaryText(summary: Summary): string {
  if (summary.kind === 'missed') return tr('Пропущенный звонок', 'Missed call');
  if (summary.kind === 'declined') return tr('Звонок отклонён', 'Call declined');
  return tr('Звонок · ', 'Call · ') + durationWords(summary.seconds);
}

/** "0:07" under a minute; else hours and rounded minutes in words, each left out when 0. */
export function durationWords(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  if (s < 60) return '0:' + two(Math.max(1, s));
  const h = Math.floor(s / 3600);
  const m = Math.round((s - h * 3600) / 60);
  const parts: string[] = [];
  if (h > 0) parts.push(`${h} ${tr(pluralRu(h, 'час', 'часа', 'часов'), pluralEn(h, 'hour', 'hours'))}`);
  if (m > 0) parts.push(`${m} ${tr(pluralRu(m, 'минуту', 'минуты', 'минут'), pluralEn(m, 'minute', 'minutes'))}`);
  return parts.join(' ');
}

/** The running time of a call strip; empty until it is above 0 s. */
export function runningTime(since: number, now: number): string {
  const seconds = Math.floor((now - since) / 1000);
  return seconds > 0 ? clockText(seconds) : '';
}

/** The names of a call strip: one; two joined; else the first and how many more. */
export function stripNames(names: string[]): string {
  if (names.length <= 2) return names.join(', ');
  const more = names.length - 1;
  return tr(`${names[0]} и ещё ${more}`, `${names[0]} and ${more} more`);
}

export function stripText(call: { live: boolean; users: string[] }): string {
  if (call.live) return tr('показывает экран в звонке', 'sharing a screen in the call');
  if (call.users.length > 1) return tr('идёт звонок', 'call in progress');
  return tr('в звонке, ждёт вас', 'in the call, waiting for you');
}

export interface BannerCall {
  incoming: boolean;
  group: string | null;
  video: boolean;
  /** The room's encryption, which the call's frames follow. */
  encrypted: boolean;
}

export function bannerSubtitle(call: BannerCall): string {
  if (call.group !== null) {
    if (!call.incoming) return tr(`звоним в «${call.group}»…`, `calling “${call.group}”…`);
    return call.encrypted
      ? tr(`звонит в «${call.group}» · зашифрован`, `is calling “${call.group}” · encrypted`)
      : tr(`звонит в «${call.group}» · без шифрования`, `is calling “${call.group}” · not encrypted`);
  }
  if (!call.incoming) return tr('вызов… ждём ответа', 'calling… waiting for an answer');
  if (call.video) {
    return call.encrypted
      ? tr('видеозвонок · зашифрован', 'video call · encrypted')
      : tr('видеозвонок · без шифрования', 'video call · not encrypted');
  }
  return call.encrypted
    ? tr('звонит вам · личный звонок, зашифрован', 'is calling you · private, encrypted')
    : tr('звонит вам · личный звонок, без шифрования', 'is calling you · private, not encrypted');
}

export const bannerLabel = (name: string, incoming: boolean): string =>
  incoming ? tr(`${name} звонит`, `${name} is calling`) : tr(`Звоним ${name}`, `Calling ${name}`);

export const PERMALINK_HOST = 'https://matrix.to/';

/** The public Matrix permalink of a room, with the server of its id (its port kept) as the way in. */
export function roomPermalink(roomId: string, host: string = PERMALINK_HOST): string {
  const at = roomId.indexOf(':');
  const base = host + '#/' + roomId;
  if (at < 0 || at === roomId.length - 1) return base;
  return base + '?via=' + roomId.slice(at + 1);
}

export const voiceInviteText = (channel: string, roomId: string): string =>
  tr(`Заходи в голосовой «${channel}»: `, `Join me in voice “${channel}”: `) + roomPermalink(roomId);
