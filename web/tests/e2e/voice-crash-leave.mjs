// Alice and Bob talk in the demo voice channel, each in a program of their own, until Bob's program is
// killed outright: his connection is gone without a leave, and Alice's call drops him after the media
// server's departure timeout instead of keeping a ghost.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-crash-leave.mjs <program> <homeserver double> <media-server double>
import { runScenario } from './program.mjs';
import { joinLoungeStraight, lounge } from './lounge.mjs';

const inLounge = (user) => `return !!(${lounge})?.querySelector('[data-voice-member="${user}"]')`;

await runScenario(
  'voice-crash-leave',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');
    const bobLab = await lab.person('bob');
    const bob = await bobLab.openSignedIn('bob', 'demo');
    await lab.setPreferences(alice, 'voice', { prejoin: false }, '?lang=en');
    await bobLab.setPreferences(bob, 'voice', { prejoin: false }, '?lang=en');

    await joinLoungeStraight(alice);
    await joinLoungeStraight(bob);
    await alice.until('Bob speaking in Alice’s call', `return (${lounge})?.querySelector('[data-voice-member="@bob:localhost"]')?.dataset.speaking === 'true'`, 30_000);

    await bobLab.crash('SIGKILL');
    // The double's departure timeout is 20 s; the call follows the server's word at once.
    await alice.until('Bob gone from Alice’s call', `return !(() => { ${inLounge('@bob:localhost')} })()`, 45_000);
    if (!(await alice.run(inLounge('@alice:localhost')))) throw new Error('Alice is no longer in her own call');
    await lab.close(alice);
  },
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
