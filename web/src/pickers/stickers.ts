// Stickers without the page: how a message names a sticker of a service pack, the per-user recent and
// hidden lists, what sending a sticker passes on, and the cache of the user's service packs.
import type { ServerSticker, ServerView } from '../bridge/records';
import type { Lang } from '../lib/lang.svelte';
import { pluralEn, pluralRu } from '../lib/format';
import { INVITE_WEB_HOST } from '../invites/invites';

export const RECENT_STICKERS = 16;
export const MY_PACKS_EVERY_MS = 60_000;
export const PACK_KEEP_MS = 60_000;
export const DEFAULT_STICKER_SIDE = 384;

/** Pack ids are 10 characters of the alphabet the sticker bridge writes them in: a-z and 0-9. */
const SERVICE_STICKER = /^Sticker ([a-z0-9]{10})\/(\d+)$/;

export const serviceStickerText = (packId: string, key: string | number): string => `Sticker ${packId}/${key}`;

/** The pack and key a message text names, or null when it is no service sticker. */
export function serviceStickerOf(text: string): { pack: string; key: string } | null {
  const m = SERVICE_STICKER.exec(text);
  return m ? { pack: m[1], key: m[2] } : null;
}

export interface StickerItem {
  key: string;
  mxc: string;
  preview: string | null;
  mxcEn: string | null;
  w: number;
  h: number;
  text: string;
}

export interface StickerPack {
  id: string;
  name: string;
  owner: string;
  mine: boolean;
  added: boolean;
  builtin: boolean;
  items: StickerItem[];
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const size = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.round(v) : DEFAULT_STICKER_SIDE);

/** One pack of the service's answers in typed form. */
export function readServicePack(raw: unknown): StickerPack | null {
  if (!raw || typeof raw !== 'object') return null;
  const p = raw as Record<string, unknown>;
  const id = str(p.id);
  if (!/^[a-z0-9]{10}$/.test(id)) return null;
  const items = (Array.isArray(p.items) ? p.items : [])
    .filter((i): i is Record<string, unknown> => !!i && typeof i === 'object')
    .map((i) => {
      const key = String(i.k ?? '');
      return { key, mxc: str(i.m), preview: str(i.p) || null, mxcEn: null, w: size(i.w), h: size(i.h), text: serviceStickerText(id, key) };
    })
    .filter((i) => i.key && i.mxc.startsWith('mxc://'));
  return { id, name: str(p.name), owner: str(p.owner), mine: p.mine === true, added: p.added === true, builtin: false, items };
}

/** The service's "my" answer: own packs, then added ones. */
export function readMyPacks(reply: unknown): StickerPack[] {
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  const list = (v: unknown) => (Array.isArray(v) ? v : []).map(readServicePack).filter((p): p is StickerPack => !!p);
  return [...list(r.own).map((p) => ({ ...p, mine: true })), ...list(r.added).map((p) => ({ ...p, added: true }))];
}

export const recentKey = (user: string): string => `brelk.stickers.recent.${user}`;
export const hiddenKey = (user: string): string => `brelk.stickers.hidden.${user}`;

export const pushRecentSticker = (list: readonly string[], text: string): string[] =>
  [text, ...list.filter((t) => t !== text)].slice(0, RECENT_STICKERS);

/** The recent stickers that still belong to a known pack, in recent order. */
export function recentStickers(recent: readonly string[], packs: readonly StickerPack[]): StickerItem[] {
  const byText = new Map(packs.flatMap((p) => p.items.map((i) => [i.text, i] as const)));
  return recent.map((t) => byText.get(t)).filter((i): i is StickerItem => !!i);
}

/** What `brelk_sticker_send` gets for a sticker: the English picture in English when there is one. */
export function stickerSendArgs(item: StickerItem, lang: Lang): { name: string; mxc: string; w: number; h: number; mime: string } {
  return { name: item.text, mxc: lang === 'en' && item.mxcEn ? item.mxcEn : item.mxc, w: item.w || DEFAULT_STICKER_SIDE, h: item.h || DEFAULT_STICKER_SIDE, mime: 'image/webp' };
}

export function stickerCount(n: number, lang: Lang): string {
  return lang === 'en' ? `${n} ${pluralEn(n, 'sticker', 'stickers')}` : `${n} ${pluralRu(n, 'стикер', 'стикера', 'стикеров')}`;
}

/** The link for friends to an own pack. */
export const packLink = (packId: string): string => `https://${INVITE_WEB_HOST}/app/?stickers=${packId}`;

export interface PackCacheDeps {
  api: (path: string, body?: unknown) => Promise<unknown>;
  now: () => number;
}

/** The user's packs, asked at most once a minute per user unless forced (a failure allows the next ask
 * at once), and packs opened by id, kept for 60 s. */
export class PackCache {
  private mine = new Map<string, { at: number; packs: StickerPack[] }>();
  private byId = new Map<string, { at: number; pack: StickerPack | null }>();

  constructor(private readonly deps: PackCacheDeps) {}

  async myPacks(user: string, force = false): Promise<StickerPack[]> {
    const kept = this.mine.get(user);
    if (kept && !force && this.deps.now() - kept.at < MY_PACKS_EVERY_MS) return kept.packs;
    const packs = readMyPacks(await this.deps.api('my'));
    this.mine.set(user, { at: this.deps.now(), packs });
    return packs;
  }

  /** A pack by id; null when the service has none. */
  async pack(id: string): Promise<StickerPack | null> {
    const kept = this.byId.get(id);
    if (kept && this.deps.now() - kept.at < PACK_KEEP_MS) return kept.pack;
    let pack: StickerPack | null;
    try {
      pack = readServicePack(await this.deps.api(`pack/${id}`));
    } catch (failure) {
      if (!String(failure).includes('pack_unknown')) throw failure;
      pack = null;
    }
    this.byId.set(id, { at: this.deps.now(), pack });
    return pack;
  }

  forget(id: string): void {
    this.byId.delete(id);
  }
}

/** A server's sticker set as the Stickers tab lists it. */
export interface ServerStickerSet {
  serverId: string;
  name: string | readonly [string, string];
  stickers: ServerSticker[];
}

/** The sticker sets of the user's servers that have stickers, the server in view first. */
export function serverStickerSets(servers: readonly ServerView[], inView: string | null): ServerStickerSet[] {
  const sets = servers
    .filter((s) => (s.stickers?.length ?? 0) > 0)
    .map((s) => ({ serverId: s.id, name: s.name, stickers: s.stickers ?? [] }));
  const first = sets.findIndex((s) => s.serverId === inView);
  return first > 0 ? [sets[first], ...sets.slice(0, first), ...sets.slice(first + 1)] : sets;
}

/** What sending a server's sticker passes on: the entry as the server lists it. */
export const serverStickerSendArgs = (s: ServerSticker): { name: string; mxc: string; w: number; h: number; mime: string } => ({
  name: s.name, mxc: s.mxc, w: s.w, h: s.h, mime: s.mime,
});
