// Alice and Bob talk in the demo voice channel, each in a program of their own with sound devices of
// their own on the test sound server. Alice's speaker, a null sink, is unloaded, as a device unplugged:
// her voice settings say the selected device is not found; loaded again, as the device plugged back in,
// the program opens it again and Bob's voice comes out of it. Then her microphone goes the same way:
// while it is gone Bob no longer hears her tone, and once it is back he does again.
// Usage (under dbus-run-session, with the test sound server):
//   node device-replug.mjs <program> <homeserver double> <media-server double>
import { joinLoungeStraight } from './lounge.mjs';
import { runWithOwnSound } from './own-sound.mjs';
import { reloadPage } from './program.mjs';
import { waitFor } from '../support/processes.mjs';

const ALICE_HZ = 440;
const BOB_HZ = 700;
const NOT_FOUND = 'Selected device not found';
const voicePage = 'document.querySelector("[data-page=voice]")';

/** Waits until `sound`'s speaker plays `hz` (or, with `present` false, no longer does), heard over one second. */
const hearing = (sound, hz, what, present = true) =>
  waitFor(what, async () => {
    const levels = await sound.heard([hz]);
    return (present ? levels[hz] > 0.01 : levels[hz] < 0.002) && levels;
  }, 60_000, 0);

/** The voice settings as a fresh page shows them: the page reads the sound status as it opens. */
async function openVoiceSettings(window) {
  await reloadPage(window, '', `?scene=settings&page=voice&lang=en&at=${Date.now()}`);
  await window.until('the voice settings', `return !!${voicePage}?.dataset.outputs`);
}

async function expectNotMissing(window, what) {
  await openVoiceSettings(window);
  const text = await window.run(`return ${voicePage}.innerText`);
  if (text.includes(NOT_FOUND)) throw new Error(`the voice settings still miss ${what} once it is back:\n${text}`);
}

const tones = { aliceHz: ALICE_HZ, bobHz: BOB_HZ };
await runWithOwnSound('device-replug', tones, async ({ aliceLab, alice, bobLab, bob, aliceSound, bobSound }) => {
  await joinLoungeStraight(alice);
  await joinLoungeStraight(bob);
  await hearing(aliceSound, BOB_HZ, 'Bob on Alice’s speaker');
  await hearing(bobSound, ALICE_HZ, 'Alice on Bob’s speaker');

  aliceSound.unloadOutput();
  await openVoiceSettings(alice);
  await alice.until('the missing speaker on the voice settings', `return ${voicePage}.innerText.includes(${JSON.stringify(NOT_FOUND)})`);
  aliceSound.loadOutput();
  await hearing(aliceSound, BOB_HZ, 'Bob on Alice’s speaker once it is back');
  await expectNotMissing(alice, 'the speaker');

  aliceSound.unloadInput();
  await openVoiceSettings(alice);
  await alice.until('the missing microphone on the voice settings', `return ${voicePage}.innerText.includes(${JSON.stringify(NOT_FOUND)})`);
  await hearing(bobSound, ALICE_HZ, 'Alice’s tone gone from Bob’s speaker', false);
  aliceSound.loadInput();
  await hearing(bobSound, ALICE_HZ, 'Alice on Bob’s speaker once her microphone is back');
  await expectNotMissing(alice, 'the microphone');

  await bobLab.close(bob);
  await aliceLab.close(alice);
});
