// Whether the mentions inbox is open, and when the user last looked at it (kept in local storage).
import { mentionItems, unseenCount } from './mentions';
import type { Snapshot } from '../stores/snapshot';

const SEEN_KEY = 'brelk.inboxSeen';

function storedSeen(): number {
  try {
    const v = Number(globalThis.localStorage?.getItem(SEEN_KEY));
    return Number.isFinite(v) ? v : 0;
  } catch {
    return 0;
  }
}

export const inboxState = $state({ open: false, seen: storedSeen() });

/** Opening marks everything shown as seen. */
export function toggleInbox(now: number = Date.now()): void {
  inboxState.open = !inboxState.open;
  if (inboxState.open) {
    inboxState.seen = now;
    try {
      globalThis.localStorage?.setItem(SEEN_KEY, String(now));
    } catch {
      // Private mode: seen for this page only.
    }
  }
}

export const inboxBadge = (snap: Snapshot, now: number = Date.now()) => unseenCount(mentionItems(snap, now), inboxState.seen);
