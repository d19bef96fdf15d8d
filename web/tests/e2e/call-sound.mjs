// Alice and Bob, friends, each in a program of their own with sound devices of their own on the test
// sound server: Alice calls Bob, whose banner says whether the call is encrypted as their conversation
// is; Bob answers, and each hears the other: the tone played into Alice's microphone comes out of Bob's
// speaker and Bob's tone out of Alice's.
// Usage (under dbus-run-session, with the test sound server):
//   node call-sound.mjs <program> <homeserver double> <media-server double>
import { befriend } from './friends-flow.mjs';
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';
import { hears, withOwnSound } from './own-sound.mjs';

const ALICE = '@alice:localhost';
const BOB = '@bob:localhost';
const ALICE_HZ = 440;
const BOB_HZ = 700;
const present = (css) => `return !!document.querySelector(${JSON.stringify(css)})`;
const absent = (css) => `return !document.querySelector(${JSON.stringify(css)})`;

await runScenario(
  'call-sound',
  async (lab) => {
    await withOwnSound(lab, 'e2e', async ({ alice, bob, aliceSound, bobSound, play }) => {
      await alice.until('Alice signed in again', present('.brelk-rail [data-server]'), 60_000);
      await bob.until('Bob signed in again', present('.brelk-rail [data-server]'), 60_000);
      await befriend(alice, ALICE, bob, BOB, 'bob');

      play(aliceSound, ALICE_HZ);
      play(bobSound, BOB_HZ);
      await alice.click(`[data-friend="${BOB}"] [data-friend-call]`);
      await alice.until('Alice in the call', present('[data-voice-bar]'), 60_000);
      await bob.until('Bob’s incoming banner', present('[data-call-banner=incoming] [data-call-answer]'), 30_000);
      const banner = await bob.run(`const b = document.querySelector('[data-call-banner=incoming]');
        return { room: b.dataset.room, text: b.innerText };`);

      await bob.click('[data-call-banner=incoming] [data-call-answer]');
      await bob.until('Bob in the call', present('[data-voice-bar]'), 60_000);
      await alice.until('the call answered on Alice’s side', absent('[data-call-banner]'), 30_000);
      await alice.until(
        'Bob among Alice’s call members',
        `return (document.querySelector("[data-voice-bar]")?.dataset.voiceUsers ?? "").split(" ").includes(${JSON.stringify(BOB)})`,
        30_000,
      );

      const bobHeard = await hears('Bob', bobSound, ALICE_HZ, BOB_HZ);
      const aliceHeard = await hears('Alice', aliceSound, BOB_HZ, ALICE_HZ);
      console.log(`call-sound: Bob hears ${JSON.stringify(bobHeard)}, Alice hears ${JSON.stringify(aliceHeard)}`);

      // What the banner said of encryption is what the conversation is: its frames follow the room.
      const matrix = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
      const encrypted = await matrix
        .call('GET', `/rooms/${encodeURIComponent(banner.room)}/state/m.room.encryption/`)
        .then(() => true, () => false);
      const saysEncrypted = /private, encrypted/.test(banner.text);
      const saysPlain = /private, not encrypted/.test(banner.text);
      console.log(`call-sound: the conversation is ${encrypted ? '' : 'not '}encrypted; the banner says "${banner.text}"`);
      if (encrypted ? !saysEncrypted : !saysPlain) {
        throw new Error(`the banner says "${banner.text}" of a conversation that is ${encrypted ? '' : 'not '}encrypted`);
      }

      await bob.click('[data-voice-control=leave]');
      await alice.until('Alice out of the call', absent('[data-voice-bar]'), 30_000);
    });
  },
  { media: true },
);
