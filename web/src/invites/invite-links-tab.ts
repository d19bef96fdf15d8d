// How the server settings' Invites tab shows each of the server's links.
import { currentLang, tr, type Lang } from '../lib/lang.svelte';

/** One link as `brelk_invite_links` lists it. */
export interface InviteLinkView {
  active: boolean;
  by: string;
  channel: string | null;
  created: number;
  expires: number;
  id: string;
  maxUses: number;
  url: string | null;
  uses: number;
}

const HOUR_MS = 3_600_000;

/** The answer's links; anything unreadable is left out. */
export function inviteLinkViews(answer: unknown): InviteLinkView[] {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((v): v is Record<string, unknown> => !!v && typeof v === 'object' && typeof (v as { id?: unknown }).id === 'string')
    .map((v) => ({
      active: v.active === true,
      by: typeof v.by === 'string' ? v.by : '',
      channel: typeof v.channel === 'string' && v.channel ? v.channel : null,
      created: typeof v.created === 'number' ? v.created : 0,
      expires: typeof v.expires === 'number' ? v.expires : 0,
      id: v.id as string,
      maxUses: typeof v.maxUses === 'number' ? v.maxUses : 0,
      url: typeof v.url === 'string' && v.url ? v.url : null,
      uses: typeof v.uses === 'number' ? v.uses : 0,
    }));
}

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
