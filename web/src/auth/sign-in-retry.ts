// A sign-in the server did not answer is sent again by itself, with what the form held, until the server
// answers: the error line promises that Brelk retries once the connection is back.
import { nextRestoreWait, RESTORE_RETRY_FIRST_MS } from '../app/restore-retry.svelte';
import { classifyError } from '../lib/errors';

/** The request never got an answer from the homeserver (no network, the server down or behind a failing gateway). */
export function unanswered(failure: unknown): boolean {
  const kind = classifyError(failure, 'login').kind;
  return kind === 'network' || kind === 'server';
}

export interface SignInTries {
  attempt: () => Promise<void>;
  /** False once the user changed the form, signed in otherwise or left the view. */
  wanted: () => boolean;
  wait: (ms: number) => Promise<void>;
  /** The server answered with a refusal: the form shows it and waits for the user. */
  refused: (failure: unknown) => void;
}

/** Tries again after each wait (2 s, doubled up to 30 s) until an attempt is answered or no longer wanted. */
export async function retrySignIn(tries: SignInTries): Promise<void> {
  for (let wait = RESTORE_RETRY_FIRST_MS; ; wait = nextRestoreWait(wait)) {
    await tries.wait(wait);
    if (!tries.wanted()) return;
    try {
      await tries.attempt();
      return;
    } catch (failure) {
      if (!tries.wanted()) return;
      if (!unanswered(failure)) {
        tries.refused(failure);
        return;
      }
    }
  }
}
