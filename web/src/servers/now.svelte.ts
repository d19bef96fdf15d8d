// A page clock for the time-out displays: the current time, refreshed every 15 s while anything reads it.
import { NOTICE_REFRESH_MS } from './timeout-texts';

const clock = $state({ now: Date.now() });
let readers = 0;
let timer: ReturnType<typeof setInterval> | null = null;

/** Starts refreshing for one reader; the returned function stops it. Use from an effect. */
export function watchNow(): () => void {
  clock.now = Date.now();
  readers++;
  timer ??= setInterval(() => (clock.now = Date.now()), NOTICE_REFRESH_MS);
  return () => {
    readers--;
    if (readers === 0 && timer !== null) {
      clearInterval(timer);
      timer = null;
    }
  };
}

export const pageNow = (): number => clock.now;
