// The devices page's reading of the session list: labels, relative times and icons.
import type { SessionDevice } from '../bridge/records';
import type { Lang } from '../lib/lang.svelte';

export const deviceLabel = (d: Pick<SessionDevice, 'device_id' | 'name'>) => (d.name ? d.name : d.device_id);

/** "Verified", "Not verified" or "No encryption keys" as a key. */
export const trustOf = (d: SessionDevice): 'verified' | 'unverified' | 'nokeys' =>
  d.verified ? 'verified' : d.e2ee ? 'unverified' : 'nokeys';

/** A device that is not this one, not verified and has keys can be verified from here. */
export const canVerify = (d: SessionDevice) => !d.current && !d.verified && d.e2ee;

/** How long ago, as the list shows it. */
export function relativeTime(ms: number | null, lang: Lang, now: number = Date.now()): string {
  const ru = lang === 'ru';
  if (!ms) return ru ? 'давно' : 'a while ago';
  const minutes = Math.round((now - ms) / 60_000);
  if (minutes < 2) return ru ? 'сейчас' : 'now';
  if (minutes < 60) return ru ? `${minutes} мин назад` : `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return ru ? `${hours} ч назад` : `${hours} h ago`;
  const date = new Date(ms);
  const sameYear = date.getFullYear() === new Date(now).getFullYear();
  return date.toLocaleDateString(ru ? 'ru-RU' : 'en-US', { day: 'numeric', month: 'short', ...(sameYear ? {} : { year: 'numeric' }) });
}

/** The icon a device's name suggests. */
export function deviceIcon(name: string | null): 'windows' | 'phone' | 'computer' | 'monitor' {
  const n = (name ?? '').toLowerCase();
  if (/windows|win\b/.test(n)) return 'windows';
  if (/телефон|phone|android|iphone|веб|web|браузер|browser/.test(n)) return 'phone';
  if (/mac/.test(n)) return 'computer';
  return 'monitor';
}

/** The new password's hint under the repeat field, or nothing. */
export function passwordHint(next: string, repeat: string): 'short' | 'mismatch' | null {
  if (next && next.length < 8) return 'short';
  if (repeat && repeat !== next) return 'mismatch';
  return null;
}

export const canChangePassword = (old: string, next: string, repeat: string) =>
  !!old && !!next && next === repeat && next.length >= 8;

/** The key in groups of four, one chip each. */
export const keyGroups = (key: string) => key.split(' ').filter(Boolean);

/** The login part of a user id: no sigil, no server. */
export const loginOf = (userId: string) => userId.replace(/^@/, '').replace(/:.*$/, '');

/** The blocked section's words for a refusal. */
export function blockErrorText(text: string, lang: Lang, sample: string): string {
  const ru = lang === 'ru';
  if (text.includes('no such user'))
    return ru ? `Такого пользователя нет. Проверьте имя — как при входе, например ${sample}.` : `No such user. Check the name as used to sign in, e.g. ${sample}.`;
  if (text.includes('себя')) return ru ? 'Себя заблокировать нельзя.' : 'You can’t block yourself.';
  return text;
}
