// Alice and Bob at the same display, each in a program of their own with sound devices of their own on
// the test sound server, so that what each one's speaker plays can be told apart.
import { waitFor } from '../support/processes.mjs';
import { PersonSound } from '../support/sound-devices.mjs';

// A tone heard through a call comes out at a third of full scale; what stays under a hundredth of that was
// not heard at all.
const HEARD = 0.01;
const UNHEARD = 0.003;
// A change that stops a sound can leave a few hundred milliseconds of it on its way to the speaker.
const DRAIN_READINGS = 3;

// The microphone's sound reaches the call as it was played: no suppression or gate to judge a tone by.
const plainVoice = (sound) => ({
  prejoin: false, input: sound.input, output: sound.output,
  noise: 'off', agc: false, vadEnabled: false, echo: false, echoAuto: false,
});

/** Signs Alice and Bob in, each in a lab person of their own, their voice on `aliceSound` and `bobSound`. */
async function aliceAndBobWithOwnSound(lab, aliceSound, bobSound) {
  const aliceLab = await lab.person('alice');
  const alice = await aliceLab.openSignedIn('alice', 'demo');
  const bobLab = await lab.person('bob');
  const bob = await bobLab.openSignedIn('bob', 'demo');
  await aliceLab.setPreferences(alice, 'voice', plainVoice(aliceSound), '?lang=en');
  await bobLab.setPreferences(bob, 'voice', plainVoice(bobSound), '?lang=en');
  return { aliceLab, alice, bobLab, bob };
}

/** Runs `scenario` with Alice and Bob signed in on sound devices of their own (`<prefix>_alice`,
 * `<prefix>_bob`). It is given both labs, windows and sounds, and `play(sound, hz, seconds)` to play a tone
 * into a microphone. Both programs are closed when it is done; its tones and the devices go whatever
 * happens. */
export async function withOwnSound(lab, prefix, scenario) {
  const sounds = [new PersonSound(`${prefix}_alice`), new PersonSound(`${prefix}_bob`)];
  const players = [];
  try {
    const [aliceSound, bobSound] = sounds.map((s) => s.load());
    const people = await aliceAndBobWithOwnSound(lab, aliceSound, bobSound);
    const play = (sound, hz, seconds) => players.push(sound.playTone(hz, seconds));
    await scenario({ ...people, aliceSound, bobSound, play });
    await people.bobLab.close(people.bob);
    await people.aliceLab.close(people.alice);
  } finally {
    players.forEach((p) => p.kill());
    sounds.forEach((s) => s.unload());
  }
}

/** Waits until `sound`'s speaker plays `hz` well above `other`, both heard over one second. */
export async function hears(who, sound, hz, other) {
  return waitFor(`${who} hearing ${hz} Hz`, async () => {
    const levels = await sound.heard([hz, other]);
    return levels[hz] > HEARD && levels[hz] > 4 * levels[other] && levels;
  }, 60_000, 0);
}

/** Checks that `sound`'s speaker plays nothing of `hz`: once the sound still on its way has played out
 * (within a few readings), `readings` one-second readings in a row all stay below the floor. */
export async function hearsNothing(who, sound, hz, readings = 4) {
  const levels = [];
  const level = async () => {
    const heard = (await sound.heard([hz]))[hz];
    levels.push(Number(heard.toFixed(5)));
    return heard;
  };
  let drained = false;
  for (let i = 0; i < DRAIN_READINGS && !drained; i++) drained = (await level()) < UNHEARD;
  if (!drained) throw new Error(`${who} still hears ${hz} Hz: ${levels.join(' ')}`);
  for (let i = 0; i < readings; i++) {
    if ((await level()) >= UNHEARD) throw new Error(`${who} hears ${hz} Hz again: ${levels.join(' ')}`);
  }
  return levels;
}
