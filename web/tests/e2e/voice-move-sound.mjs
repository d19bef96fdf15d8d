// Alice, who runs the demo server, and Bob talk in its Lounge, each in a program of their own with sound
// devices of their own, and hear each other's tones. Alice adds a second voice channel and moves Bob there
// from his context menu in the members list: Bob's program obeys, tells him who moved him and shows him in
// the new channel; from then on neither speaker plays the other's tone, until Alice joins him there and
// each hears the other again.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-move-sound.mjs <program> <homeserver double> <media-server double>
import { hears, hearsNothing } from './hearing.mjs';
import { channelNamed, joinLoungeStraight, lounge, toChannels } from './lounge.mjs';
import { runWithOwnSound } from './own-sound.mjs';
import { clickMenuEntry } from './server-world.mjs';

const ALICE = '@alice:localhost';
const BOB = '@bob:localhost';
const ALICE_HZ = 440;
const BOB_HZ = 700;
const TARGET = 'Games';
const games = channelNamed(TARGET);
const bobEntry = `[data-view=members] [data-member="${BOB}"]`;
const toastSays = (text) => `return [...document.querySelectorAll('.brelk-toast')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`;
/** A script: `user` is listed under the channel `where` and not under `other`. */
const listedIn = (user, where, other) =>
  `return !!(${where})?.querySelector('[data-voice-member="${user}"]') && !(${other})?.querySelector('[data-voice-member="${user}"]')`;

/** Adds the voice channel `name` to the open server through the channel dialog. */
async function addVoiceChannel(window, name) {
  await window.click('[data-server-channels] [data-add-channel]');
  await window.until('the channel dialog', 'return !!document.querySelector("[data-create=channel] input[name=name]")');
  await window.run(`[...document.querySelectorAll('[data-create=channel] .zorv-seg__item')].find((b) => b.textContent.trim() === 'Voice').click()`);
  await window.until('the voice kind chosen', `return [...document.querySelectorAll('[data-create=channel] .zorv-seg__item')].find((b) => b.textContent.trim() === 'Voice')?.getAttribute('aria-checked') === 'true'`);
  await window.type('[data-create=channel] input[name=name]', name);
  await window.click('button[type=submit][form=brelk-create-form]');
}

const tones = { aliceHz: ALICE_HZ, bobHz: BOB_HZ };
await runWithOwnSound('voice-move-sound', tones, async ({ aliceLab, alice, bobLab, bob, aliceSound, bobSound }) => {
  // Wide enough for the server's overview to show its members.
  await alice.call('POST', '/window/rect', { width: 1600, height: 1000 });
  await alice.until('the Lounge on Alice’s side', `return !!(${lounge})`, 60_000);

  // The demo server has one voice channel; Bob's program joins the new one as a channel of his server.
  await addVoiceChannel(alice, TARGET);
  const isVoice = `return !!(${games})?.querySelector('[data-voice-chat-open]')`;
  await alice.until(`the voice channel ${TARGET} on Alice’s side`, isVoice, 30_000);
  await bob.until(`the voice channel ${TARGET} on Bob’s side`, isVoice, 60_000);

  await joinLoungeStraight(alice);
  await toChannels(alice);
  await joinLoungeStraight(bob);
  await alice.until('Bob in Alice’s Lounge', listedIn(BOB, lounge, games), 30_000);
  const before = {
    bob: await hears('Bob', bobSound, ALICE_HZ, BOB_HZ),
    alice: await hears('Alice', aliceSound, BOB_HZ, ALICE_HZ),
  };

  await alice.click('[data-server-channels] .brelk-channels__title');
  await alice.until('Bob in the members list', `return !!document.querySelector(${JSON.stringify(bobEntry)})`, 30_000);
  await alice.run(`document.querySelector(${JSON.stringify(bobEntry)})
    .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 }))`);
  await clickMenuEntry(alice, TARGET);
  await alice.until('the move notice', toastSays(`→ “${TARGET}”`), 30_000);

  // Bob's own program follows the order: it says who moved him, and his call is the new channel's.
  await bob.until('Bob told he was moved', toastSays(`moved you to “${TARGET}”`), 60_000);
  await bob.until(`Bob in ${TARGET} on his side`, listedIn(BOB, games, lounge), 30_000);
  await alice.until(`Bob in ${TARGET} on Alice’s side`, listedIn(BOB, games, lounge), 60_000);
  const apart = {
    alice: await hearsNothing('Alice', aliceSound, BOB_HZ, { drain: 20 }),
    bob: await hearsNothing('Bob', bobSound, ALICE_HZ, { drain: 20 }),
  };

  await toChannels(alice);
  await alice.run(`(${games}).querySelector('.brelk-channels__open').click()`);
  await alice.until(`Alice in ${TARGET}`, listedIn(ALICE, games, lounge), 60_000);
  await bob.until(`Alice in ${TARGET} on Bob’s side`, listedIn(ALICE, games, lounge), 30_000);
  const together = {
    bob: await hears('Bob', bobSound, ALICE_HZ, BOB_HZ),
    alice: await hears('Alice', aliceSound, BOB_HZ, ALICE_HZ),
  };
  console.log(`voice-move-sound: in the Lounge ${JSON.stringify(before)}; apart ${JSON.stringify(apart)}; together in ${TARGET} ${JSON.stringify(together)}`);

  await bobLab.close(bob);
  await aliceLab.close(alice);
});
