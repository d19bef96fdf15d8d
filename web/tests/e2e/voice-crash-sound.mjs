// Alice and Bob talk in the demo server's Lounge, each in a program of their own with sound devices of
// their own, and hear each other's tones. Bob's program crashes: Alice's speaker no longer plays his tone,
// and her call drops him once the media server sees him gone. Started again, Bob's program signs him in
// from the saved session, without the sign-in form and outside any call; he joins the Lounge again and each
// hears the other once more.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-crash-sound.mjs <program> <homeserver double> <media-server double>
import { hears, hearsNothing } from './hearing.mjs';
import { joinLoungeStraight, lounge } from './lounge.mjs';
import { runWithOwnSound } from './own-sound.mjs';

const BOB = '@bob:localhost';
const ALICE_HZ = 440;
const BOB_HZ = 700;
const bobInLounge = `!!(${lounge})?.querySelector('[data-voice-member="${BOB}"]')`;
const signedIn = 'return !document.querySelector("[data-view=signIn]") && !!document.querySelector(".brelk-rail [data-server]")';

const tones = { aliceHz: ALICE_HZ, bobHz: BOB_HZ };
await runWithOwnSound('voice-crash-sound', tones, async ({ aliceLab, alice, bobLab, bob, aliceSound, bobSound }) => {
  await joinLoungeStraight(alice);
  await joinLoungeStraight(bob);
  await alice.until('Bob in Alice’s Lounge', `return ${bobInLounge}`, 30_000);
  const before = {
    bob: await hears('Bob', bobSound, ALICE_HZ, BOB_HZ),
    alice: await hears('Alice', aliceSound, BOB_HZ, ALICE_HZ),
  };

  await bobLab.crash('SIGSEGV');
  const silent = await hearsNothing('Alice', aliceSound, BOB_HZ, { drain: 20 });
  // The double's departure timeout is 20 s; the bound leaves room for a loaded machine.
  await alice.until('Bob dropped from Alice’s call', `return !${bobInLounge}`, 90_000);

  const restarted = await bobLab.open();
  await restarted.until('Bob signed in from his saved session', signedIn, 60_000);
  // A start after a crash joins no call by itself: the channel list shows no voice bar.
  await restarted.until('the Lounge on Bob’s side', `return !!(${lounge})`, 60_000);
  if (await restarted.run('return !!document.querySelector("[data-voice-bar]")')) {
    throw new Error('Bob’s restarted program is in a call he did not join');
  }
  await joinLoungeStraight(restarted);
  await alice.until('Bob back in Alice’s Lounge', `return ${bobInLounge}`, 60_000);
  const after = {
    bob: await hears('Bob', bobSound, ALICE_HZ, BOB_HZ),
    alice: await hears('Alice', aliceSound, BOB_HZ, ALICE_HZ),
  };
  console.log(`voice-crash-sound: before the crash ${JSON.stringify(before)}; Alice after it ${JSON.stringify(silent)}; after the restart ${JSON.stringify(after)}`);

  await bobLab.close(restarted);
  await aliceLab.close(alice);
});
