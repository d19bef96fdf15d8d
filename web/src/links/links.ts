// Link cards without the page: the links of a message, what kind of card each gets, which sites are
// previewed without asking, and the parts of a web card.
import { safeDecode } from '../lib/format';
import { isGifAddress } from '../pickers/gif-hosts';
import { INVITE_WEB_HOST, MAKER_WEB_HOST } from '../invites/invites';

export const CARD_LINKS = 2;
export const PREVIEW_HOSTS_MAX = 200;

/** Video, streaming, code-hosting, encyclopedia, social and music sites previewed without asking. */
export const BUILTIN_PREVIEW_HOSTS = [
  'youtube.com', 'youtu.be', 'vimeo.com', 'twitch.tv', 'rutube.ru', 'vk.com', 'vkvideo.ru', 'dzen.ru',
  'github.com', 'gitlab.com', 'codeberg.org', 'stackoverflow.com', 'habr.com',
  'wikipedia.org', 'wikimedia.org', 'wiktionary.org',
  'reddit.com', 'x.com', 'twitter.com', 'bsky.app', 'mastodon.social', 't.me', 'instagram.com', 'tiktok.com',
  'spotify.com', 'soundcloud.com', 'bandcamp.com', 'music.yandex.ru',
] as const;

const LINK = /https?:\/\/[^\s<>"'«»“”„]+/g;
const TRAILING = /[.,;:!?)\]]+$/;

/** The first two distinct links of a text. */
export function messageLinks(text: string, max = CARD_LINKS): string[] {
  const out: string[] = [];
  for (const match of text.matchAll(LINK)) {
    const url = match[0].replace(TRAILING, '');
    if (!/^https?:\/\/[^/]/.test(url) || out.includes(url)) continue;
    out.push(url);
    if (out.length === max) break;
  }
  return out;
}

const bareHost = (host: string) => host.toLowerCase().replace(/\.+$/, '').replace(/^(www|m)\./, '');

/** The site counts as allowed when it is a listed site or under one. */
export function hostAllowed(host: string, stored: readonly string[]): boolean {
  const h = bareHost(host);
  return [...BUILTIN_PREVIEW_HOSTS, ...stored].some((site) => h === site || h.endsWith(`.${site}`));
}

/** The stored list with the host added as the newest, the oldest dropped past 200. */
export function rememberHost(stored: readonly string[], host: string): string[] {
  const h = bareHost(host);
  return [...stored.filter((s) => s !== h), h].slice(-PREVIEW_HOSTS_MAX);
}

export type MatrixTarget = { kind: 'room'; id: string } | { kind: 'alias'; alias: string };

/** The room or alias a Matrix permalink leads to. */
export function matrixTarget(url: URL): MatrixTarget | null {
  if (url.hostname !== 'matrix.to') return null;
  const path = safeDecode(url.hash.replace(/^#\/?/, '').split('?')[0]);
  const first = path.split('/')[0];
  if (first.startsWith('!')) return { kind: 'room', id: first };
  if (first.startsWith('#')) return { kind: 'alias', alias: first };
  return null;
}

export type LinkKind =
  | { kind: 'gif'; url: string }
  | { kind: 'matrix'; url: string; target: MatrixTarget }
  | { kind: 'invite'; url: string }
  | { kind: 'registration'; url: string; code: string }
  | { kind: 'pack'; url: string; id: string }
  | { kind: 'web'; url: string };

const WEB_HOSTS = [INVITE_WEB_HOST, MAKER_WEB_HOST];

/** What card a link gets; the first rule that matches wins. */
export function classifyLink(address: string): LinkKind {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return { kind: 'web', url: address };
  }
  if (isGifAddress(address)) return { kind: 'gif', url: address };
  const target = matrixTarget(url);
  if (target) return { kind: 'matrix', url: address, target };
  const host = url.hostname.toLowerCase().replace(/^www\./, '');
  if (WEB_HOSTS.includes(host) && (url.pathname.replace(/\/$/, '') === '/brelk/join' || /^\/t\/[A-Za-z0-9]{8}$/.test(url.pathname))) {
    return { kind: 'invite', url: address };
  }
  const pack = url.searchParams.get('stickers');
  if (WEB_HOSTS.includes(host) && url.pathname.replace(/\/$/, '') === '/app' && pack && /^[a-z0-9]{10}$/.test(pack)) return { kind: 'pack', url: address, id: pack };
  const registration = /[?&#]token=([^&#\s]+)/.exec(address)?.[1] ?? /#\/invite\/([^/?#\s]+)/.exec(address)?.[1];
  if (registration && `${url.hostname}${url.pathname}`.toLowerCase().includes('brelk')) {
    return { kind: 'registration', url: address, code: safeDecode(registration).slice(0, 12) };
  }
  return { kind: 'web', url: address };
}

/** The web card's first letter, host and decoded path without a final "/". */
export function webCardParts(address: string): { letter: string; host: string; path: string } {
  try {
    const url = new URL(address);
    const host = url.hostname.replace(/^www\./, '');
    const path = safeDecode(url.pathname).replace(/\/$/, '');
    return { letter: (host[0] ?? '?').toUpperCase(), host, path };
  } catch {
    return { letter: '?', host: address, path: '' };
  }
}
