// How a time-out reads on the page: its end, what is left of it, the composer's notice in its place
// and the toast that keeps a timed-out user out of voice channels.
import { currentLang, tr, type Lang } from '../lib/lang.svelte';
import type { OwnTimeout, ServerView } from '../bridge/records';
import { timeoutUntil } from './moderation';

const MINUTE_MS = 60_000;
const MINUTES_PER_HOUR = 60;
const MINUTES_PER_DAY = 1440;
export const NOTICE_REFRESH_MS = 15_000;
export const VOICE_BLOCK_TOAST_MS = 5000;
export const VOICE_BLOCK_TOAST_KEY = 'timeout-voice';

const locale = (lang: Lang) => (lang === 'en' ? 'en-US' : 'ru-RU');

const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** The end as <time>: hour and minute when it falls on today, else also the day and month. */
export function untilText(until: number, now: number, lang: Lang = currentLang()): string {
  const end = new Date(until);
  const options: Intl.DateTimeFormatOptions = sameDay(end, new Date(now))
    ? { hour: 'numeric', minute: '2-digit' }
    : { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' };
  return new Intl.DateTimeFormat(locale(lang), options).format(end);
}

/** What is left as <left>: minutes, then hours and minutes, then days. */
export function leftText(remainingMs: number): string {
  const m = Math.max(1, Math.ceil(remainingMs / MINUTE_MS));
  if (m < MINUTES_PER_HOUR) return tr(`${m} мин`, `${m} min`);
  if (m < MINUTES_PER_DAY) {
    const h = Math.floor(m / MINUTES_PER_HOUR);
    const k = m % MINUTES_PER_HOUR;
    return tr(`${h} ч ${k} мин`, `${h} h ${k} min`);
  }
  const d = Math.round(m / MINUTES_PER_DAY);
  return tr(`${d} дн.`, `${d} d`);
}

const ownRecord = (server: ServerView | null | undefined): OwnTimeout | null => {
  const own = server?.myTimeout;
  if (!own || typeof own.until !== 'number') return null;
  return { until: own.until, reason: typeof own.reason === 'string' ? own.reason : '' };
};

/** The user's own time-out end in the server: their record, else their `timeouts` entry; 0 for none. */
export function ownTimeoutUntil(server: ServerView | null | undefined, me: string): number {
  return ownRecord(server)?.until ?? timeoutUntil(server, me);
}

/** The notice that replaces the composer, or null when the user may post. */
export function composerNotice(server: ServerView | null | undefined, me: string, now: number): string | null {
  const own = ownRecord(server);
  const listed = timeoutUntil(server, me);
  if (!own && listed <= now) return null;
  const until = own?.until ?? listed;
  const time = untilText(until, now);
  let text =
    until > now
      ? tr(
          `У вас тайм-аут до ${time} (ещё ${leftText(until - now)}) — пока можно только читать.`,
          `You are timed out until ${time} (${leftText(until - now)} left) — you can only read for now.`,
        )
      : tr(
          `Тайм-аут закончился в ${time}. Писать снова можно будет, как только кто-то из модераторов будет в сети — ограничение снимется само.`,
          `The timeout ended at ${time}. You can post again as soon as a moderator is online — it lifts by itself.`,
        );
  if (own?.reason) text += ' ' + tr('Причина: ', 'Reason: ') + own.reason;
  return text;
}

function clockText(until: number, lang: Lang): string {
  const end = new Date(until);
  const minutes = String(end.getMinutes()).padStart(2, '0');
  return lang === 'en' ? `${end.getHours()}:${minutes}` : `${String(end.getHours()).padStart(2, '0')}:${minutes}`;
}

/** The toast shown instead of joining a voice channel of a server where the user is timed out (the
 * record counts until it is lifted, even past its end); null when joining may go ahead. */
export function voiceBlockText(server: ServerView | null | undefined, me: string, lang: Lang = currentLang()): string | null {
  const until = ownTimeoutUntil(server, me);
  if (until <= 0) return null;
  const time = clockText(until, lang);
  return lang === 'en'
    ? `You are timed out on this server until ${time} — voice channels are unavailable for now.`
    : `У вас тайм-аут на этом сервере до ${time} — голосовые каналы пока недоступны.`;
}

export const timeoutTitle = (until: number, now: number): string =>
  tr(`Тайм-аут до ${untilText(until, now)}`, `Timed out until ${untilText(until, now)}`);
