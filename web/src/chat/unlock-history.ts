// When an undecryptable message offers "Открыть историю", and what the link does.
import { backendExtras } from '../bridge/extras';
import { errorText } from '../lib/errors';
import type { Snapshot } from '../stores/snapshot';
import { appState } from '../stores/state.svelte';
import { readLocal } from '../stores/storage';
import { showToast } from '../stores/toasts';

/** Keys of messages sent this long before sign-in are only on the other devices. */
export const BEFORE_SIGN_IN_MS = 60_000;

export interface UnlockCase {
  /** The snapshot's `recovery` of the account. */
  recovery: string | undefined;
  /** The conversation is a direct message or a group. */
  direct: boolean;
  /** When the message was sent, ms since the epoch (0 when unknown). */
  sentAt: number;
  /** When this device signed in (`brelk.deviceSince`), or null when unknown. */
  deviceSince: number | null;
}

export function offersUnlock(c: UnlockCase): boolean {
  if (c.recovery === 'incomplete') return true;
  return c.direct && c.deviceSince !== null && c.sentAt > 0 && c.sentAt < c.deviceSince - BEFORE_SIGN_IN_MS;
}

export function deviceSince(): number | null {
  const stored = Number(readLocal('brelk.deviceSince'));
  return Number.isFinite(stored) && stored > 0 ? stored : null;
}

export function isDirectConversation(snap: Snapshot | null, roomId: string): boolean {
  return !!snap && ((snap.dms ?? []).some((d) => d.roomId === roomId) || (snap.groups ?? []).some((g) => g.roomId === roomId));
}

/** An incomplete recovery goes to the recovery screen; otherwise another own device is asked to verify this one. */
export async function unlockHistory(): Promise<void> {
  if (appState.snap?.recovery === 'incomplete') {
    appState.scene = 'recover';
    return;
  }
  try {
    await backendExtras.verifyThisDevice();
  } catch (failure) {
    showToast('error', errorText(failure));
  }
}
