// Alice and Bob in the demo server's voice channel, each in a program of their own with sound devices of
// their own and a tone of their own played into their microphone: what each one's speaker plays is what
// that person really hears of the other. Push to talk: with Alice's key up Bob hears nothing of her, while
// she holds it he hears her, once she lets go he no longer does; back on voice activity he hears her again.
// Alice's mute silences her at Bob's speaker until she unmutes. Bob's deafen silences his speaker, and Alice
// no longer hears him either (deafened is muted too); undeafened, each hears the other again.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-sound-controls.mjs <program> <homeserver double> <media-server double>
import { execFileSync } from 'node:child_process';
import { countRejoins, joinLoungeStraight, memberOf, toChannels } from './lounge.mjs';
import { hears, hearsNothing } from './hearing.mjs';
import { runWithOwnSound } from './own-sound.mjs';

const ALICE = '@alice:localhost';
const BOB = '@bob:localhost';
// Well apart from the program's own tones and chimes (262 to 988 Hz), which play at the speakers too.
const ALICE_HZ = 1250;
const BOB_HZ = 1900;
// Deafened for longer than the call waits for a silent voice (5 s) before it joins its room again.
const DEAFENED_READINGS = 8;

/** Waits until `window`'s channel list shows `user` in the call with `mark` ("muted", "deafened"; null:
 * none). */
const showsMark = (window, whose, user, mark) =>
  window.until(
    `${user} ${mark ?? 'unmarked'} on ${whose}’s side`,
    `const m = (() => { ${memberOf(user)} })(); return !!m && m.mark === ${JSON.stringify(mark)};`,
    30_000,
  );

/** Chooses the input mode in the voice settings, as the user does during a call, and goes back to the
 * channel list. */
async function chooseInputMode(window, mode) {
  await window.click('.brelk-me__gear');
  await window.clickText('Voice & video');
  await window.clickText(mode);
  await window.until(
    `${mode} chosen`,
    `return [...document.querySelectorAll('[data-page=voice] [role=radio]')].some((b) => b.textContent.trim() === ${JSON.stringify(mode)} && b.getAttribute('aria-checked') === 'true')`,
  );
  await window.click('.brelk-settings__close button');
  await toChannels(window);
}

const report = (what, levels) => console.log(`voice-sound-controls: ${what}: ${JSON.stringify(levels)}`);
const tones = { aliceHz: ALICE_HZ, bobHz: BOB_HZ };
await runWithOwnSound('voice-sound-controls', tones, async ({ lab, aliceLab, alice, bobLab, bob, aliceSound, bobSound }) => {
  // The key Alice talks with once she turns push to talk on.
  await aliceLab.setPreferences(alice, 'voice', { pttKey: 'F9' });
  const key = (action) => execFileSync('xdotool', [action, 'F9'], { env: { ...process.env, DISPLAY: lab.env.DISPLAY } });
  const bobHearsAlice = async (when) => report(`Bob hears Alice ${when}`, await hears('Bob', bobSound, ALICE_HZ, BOB_HZ));
  const bobHearsNoAlice = async (when) => report(`Bob, ${when}`, await hearsNothing(`Bob, ${when},`, bobSound, ALICE_HZ));

  for (const window of [alice, bob]) {
    await joinLoungeStraight(window);
    await toChannels(window);
  }
  await showsMark(alice, 'Alice', BOB, null);
  await showsMark(bob, 'Bob', ALICE, null);
  await bobHearsAlice('in the call');
  report('Alice hears Bob in the call', await hears('Alice', aliceSound, BOB_HZ, ALICE_HZ));

  // Push to talk: the microphone is closed until the key goes down at the display.
  await chooseInputMode(alice, 'Push to talk');
  await showsMark(bob, 'Bob', ALICE, 'muted');
  await bobHearsNoAlice('Alice’s key up');
  key('keydown');
  try {
    await showsMark(bob, 'Bob', ALICE, null);
    await bobHearsAlice('while she holds the key');
  } finally {
    key('keyup');
  }
  await showsMark(bob, 'Bob', ALICE, 'muted');
  await bobHearsNoAlice('Alice’s key released');
  await chooseInputMode(alice, 'Voice activity');
  await showsMark(bob, 'Bob', ALICE, null);
  await bobHearsAlice('on voice activity again');

  // Mute.
  await alice.click('[data-voice-control=mute]');
  await showsMark(alice, 'Alice', ALICE, 'muted');
  await showsMark(bob, 'Bob', ALICE, 'muted');
  await bobHearsNoAlice('Alice muted');
  await alice.click('[data-voice-control=mute]');
  await showsMark(alice, 'Alice', ALICE, null);
  await showsMark(bob, 'Bob', ALICE, null);
  await bobHearsAlice('unmuted');

  // Deafen: Bob's speaker goes quiet and his microphone with it, and his call stays as it is: the voices
  // it no longer receives are not taken for a broken connection.
  await countRejoins(bob);
  await bob.click('[data-voice-control=deafen]');
  await showsMark(bob, 'Bob', BOB, 'deafened');
  await showsMark(alice, 'Alice', BOB, 'deafened');
  const [bobDeaf, aliceOfBob] = await Promise.all([
    hearsNothing('Bob, deafened,', bobSound, ALICE_HZ, { readings: DEAFENED_READINGS }),
    hearsNothing('Alice, Bob deafened,', aliceSound, BOB_HZ, { readings: DEAFENED_READINGS }),
  ]);
  report('Bob, deafened', bobDeaf);
  report('Alice, Bob deafened', aliceOfBob);
  const rejoins = await bob.run('return window.__rejoins');
  if (rejoins > 0) throw new Error(`Bob's call joined its room again while he was deafened (${rejoins}×)`);
  await bob.click('[data-voice-control=deafen]');
  await showsMark(bob, 'Bob', BOB, null);
  await showsMark(alice, 'Alice', BOB, null);
  await bobHearsAlice('undeafened');
  report('Alice hears Bob undeafened', await hears('Alice', aliceSound, BOB_HZ, ALICE_HZ));
  await bobLab.close(bob);
  await aliceLab.close(alice);
});
