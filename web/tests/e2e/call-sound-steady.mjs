// Alice and Bob in a call that lasts past the microphone's band check, each microphone a remap source
// over a device of its own, as an echo-cancel or noise filter source is on many desktops. Alice chose
// hers in the settings; Bob's is his program's own default source, which is not the sound server's
// default. Their tones are narrow-band, so each program opens its microphone again in raw mode: that
// opening must hear the same person's device under the filter and nothing else, and each must go on
// hearing the other until a minute of the other's tone has come out of their speaker.
// Usage (under dbus-run-session, with the test sound server):
//   node call-sound-steady.mjs <program> <homeserver double> <media-server double>
import { execFileSync } from 'node:child_process';
import { befriend } from './friends-flow.mjs';
import { runScenario } from './program.mjs';
import { PersonSound, SpeakerListener } from '../support/sound-devices.mjs';
import { waitFor } from '../support/processes.mjs';

const ALICE = '@alice:localhost';
const BOB = '@bob:localhost';
const ALICE_HZ = 440;
const BOB_HZ = 700;
const HEARD_MS = 60_000;
const present = (css) => `return !!document.querySelector(${JSON.stringify(css)})`;

// The microphone's sound reaches the call as it was played: no suppression or gate to judge a tone by.
const plainVoice = (input, output) => ({
  prejoin: false, input, output,
  noise: 'off', agc: false, vadEnabled: false, echo: false, echoAuto: false,
});

const pactlJson = (...args) => JSON.parse(execFileSync('pactl', ['-f', 'json', ...args]).toString());

/** The sources the program with process id `pid` captures its microphone from, by name. */
function microphoneSources(pid) {
  const names = new Map(pactlJson('list', 'sources', 'short').map((s) => [s.index, s.name]));
  return pactlJson('list', 'source-outputs')
    .filter((o) => o.properties['application.process.id'] === String(pid) && o.properties['media.name'] === 'microphone')
    .map((o) => names.get(o.source));
}

await runScenario(
  'call-sound-steady',
  async (lab) => {
    const sounds = [new PersonSound('e2e_alice'), new PersonSound('e2e_bob')];
    const players = [];
    const listeners = [];
    try {
      const [aliceSound, bobSound] = sounds.map((s) => s.load());
      const aliceLab = await lab.person('alice');
      const alice = await aliceLab.openSignedIn('alice', 'demo');
      const bobLab = await lab.person('bob', { PULSE_SOURCE: bobSound.input, PULSE_SINK: bobSound.output });
      const bob = await bobLab.openSignedIn('bob', 'demo');
      await aliceLab.setPreferences(alice, 'voice', plainVoice(aliceSound.input, aliceSound.output), '?lang=en');
      await bobLab.setPreferences(bob, 'voice', plainVoice('', ''), '?lang=en');
      await alice.until('Alice signed in again', present('.brelk-rail [data-server]'), 60_000);
      await bob.until('Bob signed in again', present('.brelk-rail [data-server]'), 60_000);
      await befriend(alice, ALICE, bob, BOB, 'bob');

      // Each microphone may be heard on the filter source itself or on the device under it, never elsewhere.
      const people = [
        { who: 'Alice', pid: aliceLab.pid(), sound: aliceSound, rawSeen: false },
        { who: 'Bob', pid: bobLab.pid(), sound: bobSound, rawSeen: false },
      ];
      const checkMicrophones = () => {
        for (const person of people) {
          const own = [person.sound.input, `${person.sound.feed}.monitor`];
          for (const source of microphoneSources(person.pid)) {
            if (!own.includes(source)) {
              throw new Error(`${person.who}'s microphone was opened on «${source}», not on «${own[0]}» or the device under it «${own[1]}»`);
            }
            if (source === own[1]) person.rawSeen = true;
          }
        }
      };

      players.push(aliceSound.playTone(ALICE_HZ, 300), bobSound.playTone(BOB_HZ, 300));
      listeners.push(new SpeakerListener(bobSound, ALICE_HZ, BOB_HZ), new SpeakerListener(aliceSound, BOB_HZ, ALICE_HZ));
      const [bobHears, aliceHears] = listeners;
      await alice.click(`[data-friend="${BOB}"] [data-friend-call]`);
      await bob.until('Bob’s incoming banner', present('[data-call-banner=incoming] [data-call-answer]'), 30_000);
      await bob.click('[data-call-banner=incoming] [data-call-answer]');
      await bob.until('Bob in the call', present('[data-voice-bar]'), 60_000);

      // The bound only ends a run that stopped delivering; the minute is counted in delivered sound.
      let failure = null;
      await waitFor('a minute of each tone on the other side', () => {
        try {
          checkMicrophones();
        } catch (error) {
          failure = error;
          return true;
        }
        return bobHears.heardMs >= HEARD_MS && aliceHears.heardMs >= HEARD_MS && people.every((p) => p.rawSeen);
      }, 240_000, 250).catch((error) => {
        throw new Error(`${error.message}; Bob heard Alice for ${bobHears.heardMs} ms of ${bobHears.blocks * 100} ms played, Alice heard Bob for ${aliceHears.heardMs} ms of ${aliceHears.blocks * 100} ms, raw re-opening seen: ${people.map((p) => `${p.who} ${p.rawSeen}`).join(', ')}`);
      });
      if (failure) throw failure;
      console.log(`call-sound-steady: Bob heard Alice for ${bobHears.heardMs} ms of ${bobHears.blocks * 100} ms, Alice heard Bob for ${aliceHears.heardMs} ms of ${aliceHears.blocks * 100} ms; both microphones opened again on the device under their filter`);

      await bob.click('[data-voice-control=leave]');
      await bobLab.close(bob);
      await aliceLab.close(alice);
    } finally {
      listeners.forEach((l) => l.stop());
      players.forEach((p) => p.kill());
      sounds.forEach((s) => s.unload());
    }
  },
  { media: true },
);
