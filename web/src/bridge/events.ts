import { listen, type Unlisten } from '../shell';
import type { Events } from './records';

/** What each event carries, as the back end declares it (./records.ts). */
export type PageEvents = Events;
export type EventName = keyof PageEvents;
export type EventHandler<E extends EventName> = (payload: PageEvents[E]) => void;
/** One event with its handler. */
export type EventPair = { [E in EventName]: readonly [E, EventHandler<E>] }[EventName];

/** The shell's listener for one event, typed by its name. */
export function listenTo<E extends EventName>(event: E, handler: EventHandler<E>): Promise<Unlisten> {
  return listen(event, (payload) => handler(payload as PageEvents[E]));
}

/** A pair of any event, for the one place that registers them. */
type AnyPair = readonly [EventName, (payload: never) => void];

function subscribeAll(pairs: ReadonlyArray<AnyPair>): () => void {
  let cancelled = false;
  const kept: Unlisten[] = [];
  for (const [event, handler] of pairs) {
    listen(event, handler as (payload: unknown) => void).then(
      (unlisten) => {
        if (cancelled) unlisten();
        else kept.push(unlisten);
      },
      (err) => console.error('bridge: listen failed', event, err),
    );
  }
  return () => {
    cancelled = true;
    for (const unlisten of kept.splice(0)) unlisten();
  };
}

/**
 * Subscribes to shell events and returns the unsubscribe function at once; an
 * unsubscribe that comes before the listeners are registered removes them as soon
 * as they are.
 */
export function subscribe(pairs: ReadonlyArray<EventPair>): () => void {
  return subscribeAll(pairs);
}

export function onEvent<E extends EventName>(event: E, handler: EventHandler<E>): () => void {
  return subscribeAll([[event, handler]]);
}
