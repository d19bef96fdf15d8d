// Alice and Bob talk in the demo voice channel, each in a program of their own, until the media server
// stops sending Bob's voice to Alice for every session of hers while both stay subscribed, as a stalled
// media path does: Alice's call notices the silence and joins its room again, which does not help, and
// then shows Bob's link and the call as lost with the poor-connection bar. Once the server sends again,
// Bob's voice comes back: his link is no longer lost and the bar goes.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-stall.mjs <program> <homeserver double> <media-server double>
import { callIdentity, ownDevice } from './call-member.mjs';
import { runScenario } from './program.mjs';
import { countRejoins, joinLoungeStraight, lounge } from './lounge.mjs';

const ALICE = '@alice:localhost';
const BOB = '@bob:localhost';
const bobTile = `document.querySelector('[data-stage] [data-stage-member="${BOB}"]')`;
const bobLink = `return ${bobTile}?.dataset.quality ?? null`;
const poorBar = 'return !!document.querySelector("[data-bar=vpoor]")';

await runScenario(
  'voice-stall',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');
    const bobLab = await lab.person('bob');
    const bob = await bobLab.openSignedIn('bob', 'demo');
    await lab.setPreferences(alice, 'voice', { prejoin: false }, '?lang=en');
    await bobLab.setPreferences(bob, 'voice', { prejoin: false }, '?lang=en');
    const aliceId = callIdentity(ALICE, await ownDevice(alice));
    const bobId = callIdentity(BOB, await ownDevice(bob));

    await joinLoungeStraight(alice);
    await joinLoungeStraight(bob);
    await alice.until('Bob speaking in Alice’s call', `return ${bobTile}?.dataset.speaking === 'true'`, 60_000);
    if ((await alice.run(bobLink)) === 'lost') throw new Error('Bob’s link is lost before the stall');

    // Every rejoin is counted from here on.
    await countRejoins(alice);
    await lab.mediaServer(`stall-every ${bobId} ${aliceId}`);
    // 5 s of silence before each of two rejoins and after them: generous for a loaded machine.
    await alice.until('Bob’s link lost on Alice’s stage', `return (() => { ${bobLink} })() === 'lost'`, 120_000);
    await alice.until('the poor-connection bar', poorBar, 30_000);
    const rejoins = await alice.run('return window.__rejoins');
    if (rejoins < 1) throw new Error(`Alice's call did not join again before it said the link was lost (${rejoins})`);
    if (!(await alice.run(`return !!(${lounge})?.querySelector('[data-voice-member="${BOB}"]')`))) {
      throw new Error('Bob left Alice’s call during the stall');
    }

    await lab.mediaServer(`lift ${bobId} ${aliceId}`);
    await alice.until('Bob’s link back on Alice’s stage', `const q = (() => { ${bobLink} })(); return q !== null && q !== 'lost'`, 60_000);
    await alice.until('the poor-connection bar gone', `return !(() => { ${poorBar} })()`, 30_000);

    await bobLab.close(bob);
    await lab.close(alice);
  },
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
