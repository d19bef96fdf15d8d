// Alice and Bob at the same display, each in a program of their own with sound devices of their own on
// the test sound server, so that what each one's speaker plays can be told apart.
import { runScenario } from './program.mjs';
import { PersonSound } from '../support/sound-devices.mjs';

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

/** Runs the scenario `name` with the media server, Alice and Bob signed in with sound devices of their
 * own, Alice's microphone playing a steady `aliceHz` tone and Bob's `bobHz`. `scenario` is given the lab,
 * both lab persons and windows, and both sets of devices; the tones stop and the devices go when it ends. */
export function runWithOwnSound(name, { aliceHz, bobHz }, scenario) {
  return runScenario(
    name,
    async (lab) => {
      const prefix = `e2e_${name.replaceAll('-', '_')}`;
      const sounds = [new PersonSound(`${prefix}_alice`), new PersonSound(`${prefix}_bob`)];
      const players = [];
      try {
        const [aliceSound, bobSound] = sounds.map((s) => s.load());
        const people = await aliceAndBobWithOwnSound(lab, aliceSound, bobSound);
        players.push(aliceSound.playTone(aliceHz, 300), bobSound.playTone(bobHz, 300));
        await scenario({ lab, ...people, aliceSound, bobSound });
      } finally {
        players.forEach((p) => p.kill());
        sounds.forEach((s) => s.unload());
      }
    },
    { media: true },
  );
}
