// Groups as data: the group avatar's make-up, the group dialog's candidates, search and capacity,
// and the order of the group panel's members.
import type { GroupView, Snapshot } from '../stores/snapshot';
import { friendsOf, friendStatus, loginOf, nameOf } from './friends';

export const GROUP_LIMIT = 10;

const list = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

export const groupMembers = (g: GroupView | null | undefined): string[] => list(g?.members);
export const groupCreators = (g: GroupView | null | undefined): string[] => list(g?.creators);

export type GroupAvatarLook =
  | { kind: 'saved' }
  | { kind: 'image'; url: string }
  | { kind: 'pair'; users: [string, string]; each: number }
  | { kind: 'single'; user: string; badge: number }
  | { kind: 'letter'; letter: string };

/** What the group avatar shows at a size: the bookmark, the icon, two members, one with a badge, a letter. */
export function groupAvatarLook(g: GroupView, me: string, size = 32): GroupAvatarLook {
  if (g.saved === true) return { kind: 'saved' };
  if (typeof g.avatar === 'string' && g.avatar) return { kind: 'image', url: g.avatar };
  const others = groupMembers(g).filter((m) => m !== me);
  if (others.length >= 2) return { kind: 'pair', users: [others[0], others[1]], each: Math.round(size * 0.68) };
  if (others.length === 1) return { kind: 'single', user: others[0], badge: Math.round(size * 0.42) };
  const cp = (g.name ?? '').codePointAt(0);
  return { kind: 'letter', letter: cp === undefined ? '' : String.fromCodePoint(cp).toUpperCase() };
}

/** Who the dialog offers: friends and partners of settled conversations, not already in the group, not me. */
export function dialogCandidates(snap: Snapshot | null, group: GroupView | null): string[] {
  if (!snap) return [];
  const taken = new Set([...groupMembers(group), snap.me]);
  const out: string[] = [];
  const add = (id: string) => {
    if (!taken.has(id) && !out.includes(id)) out.push(id);
  };
  for (const f of friendsOf(snap).friends) add(f.userId);
  for (const d of snap.dms ?? []) {
    if (!d.roomId || !d.userId) continue;
    const status = friendStatus(snap, d.userId);
    if (status !== 'outgoing' && status !== 'incoming') add(d.userId);
  }
  return out;
}

/** How many more people may be picked: the free places of the group, or nine for a new one. */
export const dialogCapacity = (group: GroupView | null): number =>
  Math.max(0, GROUP_LIMIT - (group ? groupMembers(group).length : 1));

/** The candidates whose name or login contains the search text. */
export function filterCandidates(snap: Snapshot | null, ids: string[], query: string): string[] {
  const q = query.trim().toLowerCase();
  if (!q) return ids;
  const login = q.replace(/^@/, '');
  return ids.filter((id) => nameOf(snap, id).toLowerCase().includes(q) || loginOf(id).toLowerCase().includes(login));
}

const LOGIN = /^[a-z0-9._=\-/]{2,}(:[a-z0-9.-]+)?$/;

/** The login the search text names when it could be someone to send a friend request to, else null. */
export function requestableLogin(snap: Snapshot | null, candidates: string[], query: string): string | null {
  const text = query.trim().toLowerCase().replace(/^@/, '');
  if (!LOGIN.test(text)) return null;
  if (candidates.some((id) => loginOf(id).toLowerCase() === text)) return null;
  if (snap && loginOf(snap.me).toLowerCase() === text) return null;
  return text;
}

/** The group panel's members: those not offline first, then by name. */
export function sortedMembers(snap: Snapshot | null, members: string[]): string[] {
  const offline = (id: string) => (snap?.users?.[id]?.presence ?? 'offline') === 'offline';
  return members
    .map((id) => ({ id, off: offline(id), name: nameOf(snap, id) }))
    .sort((a, b) => (a.off === b.off ? a.name.localeCompare(b.name) : a.off ? 1 : -1))
    .map((e) => e.id);
}

/** The placeholder of a new group's name: the picked people's names. */
export const groupNamePlaceholder = (snap: Snapshot | null, picked: string[]): string =>
  picked.map((id) => nameOf(snap, id)).join(', ');

/** The title of a group: its name, else its other members' names. */
export function groupTitle(snap: Snapshot | null, g: GroupView | null | undefined): string {
  if (!g) return '';
  if (typeof g.name === 'string' && g.name) return g.name;
  const me = snap?.me ?? '';
  return groupMembers(g)
    .filter((m) => m !== me)
    .slice(0, 4)
    .map((id) => nameOf(snap, id))
    .join(', ');
}
