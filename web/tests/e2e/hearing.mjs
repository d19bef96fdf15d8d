// What one person's speaker plays of another's tone in a call, as the call scenarios judge it: each
// reading is one second of the speaker's sound.
import { waitFor } from '../support/processes.mjs';

// A tone that stopped leaves the null sink at digital silence; the call's own noise stays far below this.
const FLOOR = 0.003;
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

/** Checks that `sound`'s speaker plays nothing of `hz`: once what was still on its way has played out
 * (within `drain` readings), `readings` one-second readings in a row all stay below the floor, so a sound
 * that comes back fails. Answers the level of each second read. */
export async function hearsNothing(who, sound, hz, { readings = QUIET_SECONDS, drain = 3 } = {}) {
  const levels = [];
  const quiet = async () => {
    const heard = (await sound.heard([hz]))[hz];
    levels.push(Number(heard.toFixed(4)));
    return heard < FLOOR;
  };
  let drained = false;
  for (let i = 0; i < drain && !drained; i++) drained = await quiet();
  if (!drained) throw new Error(`${who} still hears ${hz} Hz: ${JSON.stringify(levels.slice(-10))}`);
  for (let i = 0; i < readings; i++) {
    if (!(await quiet())) throw new Error(`${who} hears ${hz} Hz again: ${JSON.stringify(levels.slice(-10))}`);
  }
  return levels;
}
