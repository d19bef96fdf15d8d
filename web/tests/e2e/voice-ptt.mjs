// Alice talks with push to talk on F9 in a call she joined from the channel list: her microphone stays
// closed (Bob never sees her speak) until the key goes down at the display, and closes again when it
// comes up. Her connection report in the voice bar shows the call's figures.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-ptt.mjs <program> <homeserver double> <media-server double>
import { execFileSync } from 'node:child_process';
import { joinLoungeStraight, lounge, toChannels } from './lounge.mjs';
import { runScenario } from './program.mjs';

const speaking = (user) => `return (${lounge})?.querySelector('[data-voice-member="${user}"]')?.dataset.speaking`;

async function joinLounge(window) {
  await joinLoungeStraight(window);
  await toChannels(window);
}

await runScenario(
  'voice-ptt',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');
    const bobLab = await lab.person('bob');
    const bob = await bobLab.openSignedIn('bob', 'demo');
    await lab.setPreferences(alice, 'voice', { mode: 'ptt', pttKey: 'F9', prejoin: false }, '?lang=en');
    await bobLab.setPreferences(bob, 'voice', { prejoin: false }, '?lang=en');
    const key = (action) => execFileSync('xdotool', [action, 'F9'], { env: { ...process.env, DISPLAY: lab.env.DISPLAY } });

    await joinLounge(alice);
    await joinLounge(bob);
    // Bob's tone is heard while Alice's microphone stays closed.
    await alice.until('Bob speaking on Alice’s side', `${speaking('@bob:localhost')} === 'true'`, 30_000);
    await bob.until('Alice in the call on Bob’s side', `${speaking('@alice:localhost')} !== undefined`, 30_000);
    await bob.until('Alice silent while the key is up', `${speaking('@alice:localhost')} === 'false'`, 10_000);
    const before = await bob.run(`return window.__aliceSpoke = false, new MutationObserver(() => {
      if ((() => { ${speaking('@alice:localhost')} })() === 'true') window.__aliceSpoke = true;
    }).observe(document.body, { subtree: true, attributes: true, childList: true }), true`);
    if (!before) throw new Error('no watch on Alice');
    // Long enough for the media server's speaker windows to report her, were her microphone open.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    if (await bob.run('return window.__aliceSpoke')) throw new Error('Alice was heard before the key went down');

    key('keydown');
    try {
      await bob.until('Alice speaking while the key is down', `${speaking('@alice:localhost')} === 'true'`, 20_000);
    } finally {
      key('keyup');
    }
    await bob.until('Alice silent once the key is up', `${speaking('@alice:localhost')} === 'false'`, 20_000);

    // The connection report: a round trip measured, the media server named, and the route read from
    // the candidate pair in use: direct (UDP or TCP, whichever ICE settled on with the double's
    // candidates) from our host candidate on loopback.
    await alice.click('[data-voice-control=net]');
    await alice.until('the connection report with figures', `const r = document.querySelector('[data-net-report]');
      const ping = Number.parseInt(r?.querySelector('[data-net-ping]')?.textContent ?? '', 10);
      return !!r && r.dataset.netReport !== 'none' && Number.isFinite(ping) && !!r.querySelector('[data-net-sfu]')?.textContent.trim()`, 30_000);
    const route = await alice.until('the route in the connection report', `const r = document.querySelector('[data-net-report]');
      const route = r?.querySelector('[data-net-route]');
      return route && route.dataset.netRoute !== 'detecting' && [route.textContent.trim(), r.querySelector('[data-net-kind]')?.textContent.trim()]`, 30_000);
    if (!['UDP', 'TCP'].includes(route[0]) || route[1] !== 'loopback') {
      throw new Error(`the connection report shows the route as ${JSON.stringify(route)}`);
    }

    await bobLab.close(bob);
    await lab.close(alice);
  },
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
