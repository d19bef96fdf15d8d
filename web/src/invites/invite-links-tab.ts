// How the server settings' Invites tab shows each of the server's links (`brelk_invite_links`).
import type { InviteLinkView } from '../bridge/records';
import { currentLang, tr, type Lang } from '../lib/lang.svelte';

export type { InviteLinkView };

const HOUR_MS = 3_600_000;

/** The link as the row shows it: its address without "https://", else its id. */
export const linkLabel = (link: InviteLinkView): string => (link.url ? link.url.replace(/^https:\/\//, '') : link.id);

export const usesLabel = (link: InviteLinkView): string =>
  `${link.uses}${link.maxUses !== 0 ? '/' + link.maxUses : ''} ${tr('вошли', 'joined')}`;

/** Whether and for how long the link still works; hours and days round to the nearest, halves up. */
export function linkStateLabel(link: InviteLinkView, now: number): string {
  if (!link.active) {
    return link.maxUses !== 0 && link.uses >= link.maxUses ? tr('исчерпана', 'used up') : tr('истекла', 'expired');
  }
  if (link.expires === 0) return tr('бессрочно', 'no expiry');
  const hours = Math.round((link.expires - now) / HOUR_MS);
  if (hours <= 0) return tr('истекла', 'expired');
  if (hours < 24) return tr(`ещё ${hours} ч`, `${hours} h left`);
  const days = Math.round(hours / 24);
  return tr(`ещё ${days} дн.`, `${days} d left`);
}

/** The user may revoke an active link they made, or any with the right to change the server's state. */
export const mayRevoke = (link: InviteLinkView, me: string, mayState: boolean): boolean =>
  link.active && (mayState || link.by === me);

/** The creation day: day and short month in the UI language. */
export const createdLabel = (ts: number, lang: Lang = currentLang()): string =>
  new Date(ts).toLocaleDateString(lang === 'ru' ? 'ru-RU' : 'en-GB', { day: 'numeric', month: 'short' });
