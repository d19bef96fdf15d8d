// What another user's profile panel shows of the snapshot: who they are and where you both are.
import type { ServerView, Snapshot } from '../stores/snapshot';

export const loginOf = (userId: string) => userId.replace(/^@+/, '').split(':')[0];

export interface UserCard {
  name: string;
  login: string;
  hue: number;
  avatar: string;
}

export function userCard(snap: Snapshot | null, userId: string): UserCard {
  const user = snap?.users?.[userId] ?? {};
  const name = typeof user.name === 'string' && user.name ? user.name : loginOf(userId);
  const hue = Number(user.hue);
  return { name, login: loginOf(userId), hue: Number.isFinite(hue) ? hue : 0, avatar: typeof user.avatar === 'string' ? user.avatar : '' };
}

/** Servers (not the catch-all "other") whose member list holds the user. */
export function mutualServers(snap: Snapshot | null, userId: string): ServerView[] {
  return (snap?.servers ?? []).filter((s) => s.id !== 'other' && Array.isArray(s.memberIds) && (s.memberIds as unknown[]).includes(userId));
}

/** The partner of the open direct conversation, or null for a group or none. */
export function partnerOf(snap: Snapshot | null, roomId: string | null): string | null {
  if (!snap || !roomId) return null;
  return (snap.dms ?? []).find((d) => d.roomId === roomId)?.userId ?? null;
}
