import { flushSync, tick } from 'svelte';

/** Lets a view's awaited work and effects run out: rounds of ticks and timers, then one flush. */
export async function settle(rounds = 6): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await tick();
    await new Promise((r) => setTimeout(r, 0));
  }
  flushSync();
}
