import { flushSync, tick } from 'svelte';
import { viewsFetched } from '../app/lazy';

/** Lets a view's awaited work and effects run out: rounds of ticks and timers, then one flush. */
export async function settle(rounds = 6): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await tick();
    await new Promise((r) => setTimeout(r, 0));
  }
  flushSync();
}

/** Lets the views the page fetches when first shown arrive, then settles as above. */
export async function settleViews(rounds = 6): Promise<void> {
  await settle(1);
  await viewsFetched();
  await settle(rounds);
}
