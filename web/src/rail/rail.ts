// Order and badges of the server rail, and the side list's width.
import type { ServerView, Snapshot } from '../stores/snapshot';
import { readJson, readLocal, removeLocal, writeLocal } from '../stores/storage';

const isArchived = (snap: Snapshot, id?: string) => !!id && (snap.archived ?? []).includes(id);

export function storedOrder(): string[] {
  const v = readJson<unknown>('brelk.serverOrder', []);
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
}

/** Servers in the user's order; new ones follow in snapshot order, "other" never shows. */
export function orderedServers(servers: readonly ServerView[], order: readonly string[]): ServerView[] {
  const real = servers.filter((s) => s.id !== 'other');
  const byId = new Map(real.map((s) => [s.id, s]));
  const listed = order.map((id) => byId.get(id)).filter((s): s is ServerView => !!s);
  const seen = new Set(listed.map((s) => s.id));
  return [...new Set(listed), ...real.filter((s) => !seen.has(s.id))];
}

/** The displayed order after dropping `dragged` onto `target`; null when nothing changes. */
export function dropOrder(displayed: readonly string[], dragged: string, target: string): string[] | null {
  if (dragged === target || !displayed.includes(dragged) || !displayed.includes(target)) return null;
  const rest = displayed.filter((id) => id !== dragged);
  rest.splice(rest.indexOf(target), 0, dragged);
  return rest;
}

export function storeOrder(ids: readonly string[]): void {
  writeLocal('brelk.serverOrder', JSON.stringify(ids));
}

/** Unread DMs and groups that are neither archived nor muted, plus incoming friend requests. */
export function homeBadge(snap: Snapshot): number {
  let n = 0;
  for (const c of [...(snap.dms ?? []), ...(snap.groups ?? [])]) {
    if (c.muted === true || isArchived(snap, c.roomId)) continue;
    n += Number(c.unread) || 0;
  }
  const incoming = (snap.friends?.incoming ?? []).filter((r) => !r.chat && !r.group);
  return n + incoming.length;
}

export type ServerBadge =
  | { kind: 'mentions'; count: number }
  | { kind: 'mine' }
  | { kind: 'voice'; count: number }
  | null;

/** People in the server's voice channels, each counted once. */
export function voiceCount(snap: Snapshot, serverId: string): number {
  const people = new Set<string>();
  for (const c of snap.channels?.[serverId] ?? []) if (c.kind === 'voice') for (const id of c.voice ?? []) if (id) people.add(id);
  return people.size;
}

export function serverBadge(snap: Snapshot, server: ServerView): ServerBadge {
  const mentions = Number(server.mentions) || 0;
  if (mentions > 0) return { kind: 'mentions', count: mentions };
  if (snap.voice && snap.voice.serverId === server.id) return { kind: 'mine' };
  const n = voiceCount(snap, server.id);
  return n > 0 ? { kind: 'voice', count: n } : null;
}

export const SIDE_MIN = 240;
export const SIDE_MAX = 420;
export const SIDE_DEFAULT = 248;

export const clampSide = (px: number) => Math.min(SIDE_MAX, Math.max(SIDE_MIN, Math.round(px)));

/** A stored width, when it is a number from 240 to 420. */
export function storedSideWidth(): number | null {
  const text = readLocal('brelk.sideWidth');
  if (text === null || text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) && n >= SIDE_MIN && n <= SIDE_MAX ? n : null;
}

const root = () => (typeof document !== 'undefined' ? document.documentElement : null);

export function setSideWidth(px: number): void {
  root()?.style.setProperty('--brelk-side', `${px}px`);
}

export function restoreSideWidth(): void {
  const w = storedSideWidth();
  if (w !== null) setSideWidth(w);
}

export function saveSideWidth(): void {
  const text = root()?.style.getPropertyValue('--brelk-side') ?? '';
  const n = parseFloat(text);
  writeLocal('brelk.sideWidth', String(Number.isFinite(n) ? n : SIDE_DEFAULT));
}

export function resetSideWidth(): void {
  setSideWidth(SIDE_DEFAULT);
  removeLocal('brelk.sideWidth');
}
