// Who the per-member volume popover is open for, and where; the channel list opens it, the root view
// shows it.
import type { VoiceView } from '../stores/snapshot';

export interface VolumeTarget {
  userId: string;
  x: number;
  y: number;
}

export const userVolume: { target: VolumeTarget | null } = $state({ target: null });

export function openUserVolume(userId: string, x: number, y: number): void {
  userVolume.target = { userId, x, y };
}

export function closeUserVolume(): void {
  userVolume.target = null;
}

/** A volume as the back end takes it: a whole percent from 0 to 200 (anything else reads as 100). */
export function clampVolume(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : 100;
  return Math.min(200, Math.max(0, n));
}

/** The member's playback setting as the snapshot shows it; 100 % and not muted when it says nothing. */
export function memberVolume(call: VoiceView | null | undefined, userId: string): { volume: number; muted: boolean } {
  const member = call?.members?.find((m) => m.userId === userId);
  return { volume: clampVolume(member?.volume ?? 100), muted: member?.localMuted === true };
}
