// Alice, who runs the demo server, and Bob talk in its voice channel, each in a program of their own. From
// Bob's context menu in the members list Alice mutes him for everyone: her call shows him muted and his
// own program shows him muted; "Unmute for everyone" lifts the moderator's record, his microphone stays
// off until he turns it on, and then Alice's call hears him speak again.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-server-mute.mjs <program> <homeserver double> <media-server double>
import { joinLoungeStraight, lounge, toChannels } from './lounge.mjs';
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';
import { clickMenuEntry } from './server-world.mjs';

const BOB = '@bob:localhost';
const bobEntry = `[data-view=members] [data-member="${BOB}"]`;
const bobInLounge = `(${lounge})?.querySelector('[data-voice-member="${BOB}"]')`;
const toastSays = (text) => `return [...document.querySelectorAll('.brelk-toast')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`;

async function openBobsMenu(window) {
  await window.click('[data-server-channels] .brelk-channels__title');
  await window.until('bob in the members list', `return !!document.querySelector(${JSON.stringify(bobEntry)})`, 30_000);
  await window.run(`document.querySelector(${JSON.stringify(bobEntry)})
    .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 }))`);
}

await runScenario(
  'voice-server-mute',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');
    // Wide enough for the server's overview to show its members.
    await alice.call('POST', '/window/rect', { width: 1600, height: 1000 });
    const bobLab = await lab.person('bob');
    const bob = await bobLab.openSignedIn('bob', 'demo');
    await lab.setPreferences(alice, 'voice', { prejoin: false }, '?lang=en');
    await bobLab.setPreferences(bob, 'voice', { prejoin: false }, '?lang=en');
    await joinLoungeStraight(alice);
    await toChannels(alice);
    await joinLoungeStraight(bob);
    await alice.until('Bob speaking in Alice’s call', `return ${bobInLounge}?.dataset.speaking === 'true'`, 30_000);

    await openBobsMenu(alice);
    await clickMenuEntry(alice, 'Mute for everyone');
    await alice.until('the mute notice', toastSays('is muted for everyone'), 30_000);
    await alice.until('Bob muted in Alice’s call', `return !!${bobInLounge}?.querySelector('[data-mark=muted]') && ${bobInLounge}?.dataset.speaking === 'false'`, 30_000);
    await bob.until('Bob’s own call muted', `return (${lounge})?.querySelector('[data-voice-member="${BOB}"] [data-mark=muted]') !== null`, 30_000);
    // His program turns his microphone off once it sees the mute; lifted, the mute leaves it off.
    const bobsMute = '[data-stage-control=mute], [data-voice-control=mute]';
    const bobsMicOff = `return document.querySelector(${JSON.stringify(bobsMute)})?.getAttribute('aria-label') === 'Unmute'`;
    await bob.until('Bob’s microphone off', bobsMicOff, 30_000);

    await openBobsMenu(alice);
    await clickMenuEntry(alice, 'Unmute for everyone');
    const matrix = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
    const room = await matrix.roomNamed('Lounge');
    const record = () => matrix.call('GET', `/rooms/${encodeURIComponent(room)}/state/org.zorv.brelk.voice_mute/${encodeURIComponent(`u:${BOB}`)}`);
    const deadline = Date.now() + 30_000;
    while ((await record()).muted !== false) {
      if (Date.now() > deadline) throw new Error(`the mute record after the unmute is ${JSON.stringify(await record())}`);
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    await bob.until('Bob’s microphone still off after the lift', bobsMicOff, 30_000);
    await bob.click(bobsMute);
    await alice.until('Bob speaking again in Alice’s call', `return ${bobInLounge}?.dataset.speaking === 'true'`, 30_000);
    await bobLab.close(bob);
    await lab.close(alice);
  },
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
