import { listen, type Unlisten } from '../shell';

/**
 * Subscribes to shell events and returns the unsubscribe function at once; an
 * unsubscribe that comes before the listeners are registered removes them as soon
 * as they are.
 */
export function subscribe(
  pairs: ReadonlyArray<readonly [string, (payload: unknown) => void]>,
): () => void {
  let cancelled = false;
  const kept: Unlisten[] = [];
  for (const [event, handler] of pairs) {
    listen(event, handler).then(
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

export function onEvent<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  return subscribe([[event, (p) => handler(p as T)]]);
}
