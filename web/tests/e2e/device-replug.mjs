// Alice, in a call with Bob in a program of her own, hears him on the speaker she chose, a null sink of
// the test sound server. The sink is unloaded, as a device unplugged: her voice settings say the
// selected device is not found. Loaded again, as the device plugged back in: the program opens it again,
// Bob's voice comes out of it and the settings no longer miss it.
// Usage (under dbus-run-session, with the test sound server):
//   node device-replug.mjs <program> <homeserver double> <media-server double>
import { joinLoungeStraight } from './lounge.mjs';
import { runScenario } from './program.mjs';
import { waitFor } from '../support/processes.mjs';
import { PersonSound } from '../support/sound-devices.mjs';

const BOB_HZ = 700;
const NOT_FOUND = 'Selected device not found';
const voicePage = 'document.querySelector("[data-page=voice]")';

/** Waits until the speaker plays Bob's tone, heard over one second. */
const hearsBob = (sound, what) =>
  waitFor(what, async () => {
    const levels = await sound.heard([BOB_HZ]);
    return levels[BOB_HZ] > 0.01 && levels;
  }, 60_000, 0);

/** The voice settings as a fresh page shows them: the page reads the sound status as it opens. */
async function openVoiceSettings(window) {
  await window.run('window.brelkOldPage = true; location.search = "?scene=settings&page=voice&lang=en&at=" + Date.now()');
  await window.until('the voice settings', `return !window.brelkOldPage && !!${voicePage}?.dataset.outputs`, 30_000);
}

await runScenario(
  'device-replug',
  async (lab) => {
    const sound = new PersonSound('e2e_alice_replug');
    try {
      sound.load();
      const aliceLab = await lab.person('alice');
      const alice = await aliceLab.openSignedIn('alice', 'demo');
      const bobLab = await lab.person('bob', { BRELK_AUDIO: `tone:${BOB_HZ}` });
      const bob = await bobLab.openSignedIn('bob', 'demo');
      await aliceLab.setPreferences(alice, 'voice', { prejoin: false, output: sound.output }, '?lang=en');
      await bobLab.setPreferences(bob, 'voice', { prejoin: false }, '?lang=en');
      await joinLoungeStraight(alice);
      await joinLoungeStraight(bob);
      await hearsBob(sound, 'Bob on Alice’s speaker');

      sound.unloadOutput();
      await openVoiceSettings(alice);
      await alice.until('the missing device on the voice settings', `return ${voicePage}.innerText.includes(${JSON.stringify(NOT_FOUND)})`, 30_000);

      sound.loadOutput();
      const back = await hearsBob(sound, 'Bob on Alice’s speaker once it is back');
      console.log(`device-replug: the speaker plays again ${JSON.stringify(back)}`);
      await openVoiceSettings(alice);
      await alice.until('the device listed again', `return ${voicePage}.dataset.outputs.split(' ').includes(${JSON.stringify(sound.output)})`, 30_000);
      const text = await alice.run(`return ${voicePage}.innerText`);
      if (text.includes(NOT_FOUND)) throw new Error(`the voice settings still miss the device once it is back:\n${text}`);

      await bobLab.close(bob);
      await aliceLab.close(alice);
    } finally {
      sound.unload();
    }
  },
  { media: true },
);
