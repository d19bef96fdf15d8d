// What one person's speaker plays of another's tone in a call, as the call scenarios judge it: each
// reading is one second of the speaker's sound.
import { waitFor } from '../support/processes.mjs';

// A tone that stopped leaves the null sink at digital silence; the call's own noise stays far below this.
const FLOOR = 0.002;
// One quiet second can fall between two bursts of a tone still flowing; three in a row cannot.
const QUIET_SECONDS = 3;

/** Waits until `sound`'s speaker plays `hz` well above `other`; the bound only ends a call that never
 * delivers. Answers the levels heard. */
export async function hears(who, sound, hz, other, boundMs = 60_000) {
  let levels = null;
  return waitFor(`${who} hearing ${hz} Hz`, async () => {
    levels = await sound.heard([hz, other]);
    return levels[hz] > 0.01 && levels[hz] > 4 * levels[other] && levels;
  }, boundMs, 0).catch((error) => {
    throw new Error(`${error.message}; last heard ${JSON.stringify(levels)}`);
  });
}

/** Waits until `sound`'s speaker has played `hz` below the floor for several seconds in a row. Answers
 * the level of each second read. */
export async function hearsNothingOf(who, sound, hz, boundMs = 60_000) {
  const levels = [];
  return waitFor(`${who} no longer hearing ${hz} Hz`, async () => {
    levels.push(Number((await sound.heard([hz]))[hz].toFixed(4)));
    return levels.length >= QUIET_SECONDS && levels.slice(-QUIET_SECONDS).every((level) => level < FLOOR) && levels;
  }, boundMs, 0).catch((error) => {
    throw new Error(`${error.message}; the last seconds heard ${JSON.stringify(levels.slice(-10))}`);
  });
}
