// A saved session the back end kept but could not restore (the homeserver out of reach) is tried again
// until it comes back or turns out gone; meanwhile the sign-in view says so instead of looking signed out.
// One the homeserver refused (its token unknown there) the back end has forgotten: the view says it ended.
import { classifyError } from '../lib/errors';

export const RESTORE_RETRY_FIRST_MS = 2000;
export const RESTORE_RETRY_MAX_MS = 30_000;

export const restoreState: { waiting: boolean; detail: string } = $state({ waiting: false, detail: '' });

export interface RestoreTries {
  /** The session's start when it was restored, null when there was none to restore; throws while out of reach. */
  restore: () => Promise<unknown>;
  /** The session is back: load the page's record. */
  restored: () => Promise<void>;
  /** Whether to keep trying: false once the user signed in by hand. */
  wanted: () => boolean;
  wait: (ms: number) => Promise<void>;
  /** The homeserver refused the saved session: it is gone, and the user has to sign in again. */
  ended: () => void;
}

/** A restore failure that means the saved session is over, not out of reach. */
export const isRefusedSession = (failure: unknown): boolean => classifyError(failure).kind === 'auth';

/** The next wait: doubled each time, at most 30 s. */
export const nextRestoreWait = (ms: number): number => Math.min(ms * 2, RESTORE_RETRY_MAX_MS);

/** Tries again after each wait until the restore answers or the user no longer needs it. */
export async function retryRestore(first: unknown, tries: RestoreTries): Promise<void> {
  restoreState.waiting = true;
  restoreState.detail = String(first instanceof Error ? first.message : first);
  try {
    for (let wait = RESTORE_RETRY_FIRST_MS; ; wait = nextRestoreWait(wait)) {
      await tries.wait(wait);
      if (!tries.wanted()) return;
      try {
        if (await tries.restore()) await tries.restored();
        return;
      } catch (e) {
        if (isRefusedSession(e)) {
          tries.ended();
          return;
        }
        restoreState.detail = String(e instanceof Error ? e.message : e);
      }
    }
  } finally {
    restoreState.waiting = false;
  }
}
