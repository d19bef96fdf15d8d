// Alice and Bob, each in a program of their own: Alice sends Bob a friend request from the friends page's
// add box, Bob accepts it from his requests, and both list each other as friends; Alice calls Bob from her
// friends list, Bob answers from the call banner and both are in the call; when Bob hangs up, Alice's call
// ends by itself and her page posts the call's summary, which her conversation list shows.
// Usage (under dbus-run-session, with the test sound server):
//   node friends.mjs <program> <homeserver double> <media-server double>
import { runScenario } from './program.mjs';

const ALICE = '@alice:localhost';
const BOB = '@bob:localhost';
const q = (css) => JSON.stringify(css);
const present = (css) => `return !!document.querySelector(${q(css)})`;
const absent = (css) => `return !document.querySelector(${q(css)})`;

/** From a server to the direct-message scene: the home tile opens the friends page. */
async function openFriends(window) {
  await window.click('.brelk-rail__home');
  await window.until('the conversation list', present('[data-conversation-list]'));
  await window.click('[data-conversation-list] [data-open-friends]');
  await window.until('the friends page', present('[data-view=friends]'));
}

await runScenario(
  'friends',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');
    const bobLab = await lab.person('bob');
    const bob = await bobLab.openSignedIn('bob', 'demo');
    await lab.reloadPage(alice, '', '?lang=en');
    await bobLab.reloadPage(bob, '', '?lang=en');
    await alice.until('Alice signed in again', present('.brelk-rail [data-server]'));
    await bob.until('Bob signed in again', present('.brelk-rail [data-server]'));

    // Alice sends the request by login; it waits under her sent requests.
    await openFriends(alice);
    await alice.click('[data-add-friend-open]');
    await alice.type('[data-add-friend] input[name=who]', 'bob');
    await alice.click('[data-add-friend-send]');
    await alice.until('the request among Alice’s sent ones', present(`[data-outgoing][data-user="${BOB}"]`));

    // Bob finds it under his requests and accepts it.
    await bob.click('.brelk-rail__home');
    await bob.until('Bob’s conversation list', present('[data-conversation-list] [data-open-requests]'));
    await bob.until('the request counted', present('[data-open-requests] [data-requests-count]'));
    await bob.click('[data-conversation-list] [data-open-requests]');
    await bob.until('Alice’s request', present(`[data-incoming][data-user="${ALICE}"] [data-accept]`));
    await bob.click(`[data-incoming][data-user="${ALICE}"] [data-accept]`);
    await bob.until('the request gone', absent(`[data-incoming][data-user="${ALICE}"]`));
    await bob.click('[data-friends-tab-button=all]');
    await bob.until('Alice among Bob’s friends', present(`[data-friend="${ALICE}"]`));

    await alice.click('[data-friends-tab-button=all]');
    await alice.until('Bob among Alice’s friends', present(`[data-friend="${BOB}"]`));

    // Alice calls Bob: she waits in the call's voice with the outgoing banner; Bob's banner rings.
    await alice.click(`[data-friend="${BOB}"] [data-friend-call]`);
    await alice.until('Alice in the call', present('[data-voice-bar]'));
    await alice.until('Alice’s outgoing banner', present('[data-call-banner=outgoing]'));
    await bob.until('Bob’s incoming banner', present('[data-call-banner=incoming] [data-call-answer]'));
    const label = await bob.run('return document.querySelector("[data-call-banner=incoming]").getAttribute("aria-label")');
    if (!/is calling$/.test(label)) throw new Error(`unexpected banner label ${label}`);

    // Bob answers: he joins the same call, and Alice's side sees the call answered.
    await bob.click('[data-call-banner=incoming] [data-call-answer]');
    await bob.until('Bob in the call', present('[data-voice-bar]'));
    const call = await alice.run('return document.querySelector("[data-voice-bar]").dataset.voiceBar');
    await bob.until('Bob in Alice’s call', `return document.querySelector("[data-voice-bar]")?.dataset.voiceBar === ${q(call)}`);
    await alice.until('the call answered on Alice’s side', absent('[data-call-banner]'));
    await bob.until('no banner on Bob’s side', absent('[data-call-banner]'));
    await alice.until(
      'Bob among Alice’s call members',
      `return (document.querySelector("[data-voice-bar]")?.dataset.voiceUsers ?? "").split(" ").includes(${q(BOB)})`,
    );

    // Bob hangs up; alone in the call, Alice is taken out of it and her page posts the summary.
    await bob.click('[data-voice-control=leave]');
    await bob.until('Bob out of the call', absent('[data-voice-bar]'));
    await alice.until('Alice out of the call', absent('[data-voice-bar]'));
    await alice.until(
      'the call summary in Alice’s conversation list',
      `const room = ${q(call)}.replace(/^voice:/, ''); return document.querySelector('[data-conversation="' + room + '"] .brelk-conv__preview')?.textContent.trim().startsWith('Call · ');`,
    );

    await bobLab.close(bob);
    await lab.close(alice);
  },
  // Each program sends a steady test tone as its voice, as in the other call scenarios.
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
