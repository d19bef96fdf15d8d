// The back end's restore of a saved session is the longest wait of a start, and the page's code takes a
// while to run: the entry asks for the restore before the rest of that code runs, and the root view's
// start takes this answer instead of asking again.
import { backend } from '../bridge/backend';

let asked: Promise<unknown> | null = null;

/** Asks the back end to restore the saved session now; a second call before the answer is taken asks nothing. */
export function askRestore(): void {
  if (asked) return;
  performance.mark('restore-asked');
  asked = backend.restore();
  // Whoever takes the answer handles its failure.
  asked.catch(() => {});
}

/** The restore's answer: the one asked already, or one asked now. */
export function takeRestore(): Promise<unknown> {
  askRestore();
  const answer = asked!;
  asked = null;
  return answer;
}
