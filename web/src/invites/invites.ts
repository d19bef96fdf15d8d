// What the invitation views work out from links, command answers and the snapshot.
import type { LinkInfo } from '../bridge/records';
import { tr } from '../lib/lang.svelte';

export type { LinkInfo };

export const INVITE_WEB_HOST = 'join.zorv.org';
export const MAKER_WEB_HOST = 'brelk.zorv.org';

const escaped = (host: string) => host.replace(/[.]/g, '\\.');
const SHORT_LINK = new RegExp(
  `(?:https?://)?(?:www\\.)?(?:${escaped(INVITE_WEB_HOST)}|${escaped(MAKER_WEB_HOST)})/t/([A-Za-z0-9]{8})(?![A-Za-z0-9])`,
);

/** The 8-character code of the first short link in the text. */
export function shortCodeFromText(text: string): string | null {
  return SHORT_LINK.exec(text)?.[1] ?? null;
}

const CUT_SHORT_LINK = new RegExp(`(?:${escaped(INVITE_WEB_HOST)}|${escaped(MAKER_WEB_HOST)})/t/`);
export const EXAMPLE_SHORT_LINK = `https://${INVITE_WEB_HOST}/t/Ab3dE7gH`;

/** The text holds a whole short link (a cut one cannot be looked up). */
export const isCompleteShortLink = (text: string): boolean => shortCodeFromText(text) !== null;

/** The join dialog's line for a failed look-up of the link. */
export function linkInfoErrorText(failure: string, input: string): string {
  if (failure.includes('link_gone')) {
    return tr('Ссылка не найдена — её отозвали или истёк срок. Попросите новую.', 'Link not found — it was revoked or has expired. Ask for a new one.');
  }
  if (isCompleteShortLink(input)) {
    return tr('Не удалось проверить ссылку — нет связи с сервером Brelk. Попробуйте ещё раз.', 'Could not check the link — no connection to the Brelk server. Try again.');
  }
  if (input.includes('brelk/join') || CUT_SHORT_LINK.test(input)) {
    return tr('Ссылка обрезана — скопируйте её целиком.', 'The link is cut off — copy it in full.');
  }
  return tr(
    `Это не ссылка-приглашение Brelk. Она выглядит так: ${EXAMPLE_SHORT_LINK}`,
    `This is not a Brelk invite link. One looks like this: ${EXAMPLE_SHORT_LINK}`,
  );
}

/** A message's invite card: who invites, as its first line. */
export const cardInviteLine = (by: string | null): string =>
  by ? tr(`${by} приглашает на сервер`, `${by} invites you to a server`) : tr('Приглашение на сервер', 'Server invite');

/** A message's invite card: the link's channel as the server lists it. */
export const cardChannelLine = (channel: { kind: string; name: string }): string =>
  channel.kind === 'voice' ? tr(`Голосовой «${channel.name}»`, `Voice “${channel.name}”`) : `#${channel.name}`;

/** A message's invite card: the way into a server the user is already on. */
export const alreadyHereText = (namesChannel: boolean): string =>
  namesChannel ? tr('Вы уже здесь — открыть канал', 'You are in — open the channel') : tr('Вы уже здесь — открыть', 'You are in — open');

/** The pending card's title once a knock has gone out. */
export const pendingTitle = (name: string): string => tr(`Запрос в «${name}» отправлен`, `Request to “${name}” sent`);

/** The toast when the server a knock asked for lets the user in. */
export const serverJoinedText = (name: string): string => tr(`Вы на сервере «${name}»`, `You joined “${name}”`);

/** The join dialog's line for a failed join. */
export function joinErrorText(failure: string, text: string): string {
  if (failure.includes('link_forbidden') || failure.toUpperCase().includes('M_FORBIDDEN')) {
    return tr('Ссылка больше не действует или вас заблокировали на этом сервере.', 'The link no longer works, or you are banned on this server.');
  }
  return tr('Не получилось: ', 'Failed: ') + text;
}

/** The card's second line: who invites, and whether the link opens a channel. */
export function inviteLine(info: LinkInfo): string {
  const who = info.by ? tr('Приглашает ', 'Invited by ') + info.by : tr('Приглашение на сервер', 'Server invite');
  return info.channel ? who + tr(' · сразу в канал', ' · straight to a channel') : who;
}

export const DEFAULT_SERVER_NAME = 'zorv.org';

const PAYLOAD_CHARS = /^[A-Za-z0-9_.:~-]+/;
const JOIN_PLACE = new RegExp(
  `(?:${escaped(INVITE_WEB_HOST)}|${escaped(MAKER_WEB_HOST)})/brelk/join/?#|zorv-brelk://join/?#`,
);

/** The payload text of the first join link in the text, or the text itself when it is a bare payload. */
export function joinTokenFromText(text: string): string | null {
  const trimmed = text.trim();
  const place = JOIN_PLACE.exec(trimmed);
  if (place) return PAYLOAD_CHARS.exec(trimmed.slice(place.index + place[0].length))?.[0] ?? null;
  return /^2\.[A-Za-z0-9_.:~-]+$/.test(trimmed) ? trimmed : null;
}

/** What a join link carries, as the page reads it without asking anyone. */
export interface JoinToken {
  s: string;
  l: string;
  k: string;
  n: string;
  i?: string;
  c?: string;
  by?: string;
}

function fromBase64Url(part: string): string | null {
  try {
    const binary = atob(part.replace(/-/g, '+').replace(/_/g, '/'));
    return new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  } catch {
    return null;
  }
}

const roomOf = (part: string): string =>
  part.startsWith('~') ? '!' + (fromBase64Url(part.slice(1)) ?? '') : `!${part}:${DEFAULT_SERVER_NAME}`;

const textOrEmpty = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

/** The older payload form: base64url of a JSON object that names at least the server and the key. */
function jsonJoinToken(token: string): JoinToken | null {
  const decoded = fromBase64Url(token);
  if (decoded === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(decoded);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const fields = value as Record<string, unknown>;
  if (typeof fields.s !== 'string' || !fields.k) return null;
  const read: JoinToken = { s: fields.s, l: textOrEmpty(fields.l), k: String(fields.k), n: textOrEmpty(fields.n) };
  if (typeof fields.c === 'string' && fields.c) read.c = fields.c;
  if (typeof fields.i === 'string' && fields.i) read.i = fields.i;
  if (typeof fields.by === 'string' && fields.by) read.by = fields.by;
  return read;
}

/** The payload of a join link in the text, read; nothing for anything else. */
export function decodeJoinToken(text: string): JoinToken | null {
  const token = joinTokenFromText(text);
  if (!token) return null;
  if (!token.startsWith('2.')) return jsonJoinToken(token);
  const parts = token.slice(2).split('.');
  if (parts.length < 4 || !parts[0] || !parts[1] || parts[2].length < 16) return null;
  const decoded: JoinToken = { s: roomOf(parts[0]), l: parts[1], k: parts[2], n: parts[3] ? (fromBase64Url(parts[3]) ?? '') : '' };
  if (parts[4]) decoded.i = parts[4];
  if (parts[5]) decoded.c = roomOf(parts[5]);
  const by = parts[6] ? fromBase64Url(parts[6]) : null;
  if (by) decoded.by = by;
  return decoded;
}
