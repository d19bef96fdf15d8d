// Bob shares a test window from the real window and stops the share, ten times in a row; he leaves the
// call and joins it again and does the same. The window is 646 pixels wide, not a multiple of 8, as many
// windows are. Alice, in the call, sees each share come and go, and sees the last one's picture.
// Usage (under dbus-run-session, with the test sound server):
//   node screen-share-again.mjs <program> <homeserver double> <media-server double>
import { runScenario } from './program.mjs';
import { joinLounge, lounge, toChannels } from './lounge.mjs';

const TITLE = 'Brelk test window again';
const ROUNDS = 10;

const miniStream = 'return document.querySelector("[data-mini-stream]")?.dataset.miniStream ?? null';

/** Bob starts sharing the test window from the picker and Alice gets the share; its id. */
async function share(bob, alice, round) {
  await toChannels(bob);
  await bob.until(`round ${round}: the share button`, 'const b = document.querySelector("[data-voice-control=share]"); if (!b) return false; b.click(); return true;');
  await bob.until(`round ${round}: the picker`, 'return !!document.querySelector("[data-share-picker]")');
  await bob.run('[...document.querySelectorAll("[data-share-picker] [role=radio]")].find((b) => b.textContent.trim() === "Applications").click()');
  await bob.until(`round ${round}: the test window in the picker`, `const s = document.querySelector('[data-share-source=${JSON.stringify(TITLE)}]'); if (!s) return false; s.click(); return s.classList.contains('is-on');`);
  await bob.click('[data-share-start]');
  const outcome = await bob.until(
    `round ${round}: the share to start`,
    'const e = document.querySelector("[data-share-error]"); if (e) return "error: " + e.textContent; return document.querySelector("[data-share-picker]") ? null : "started";',
  );
  if (outcome !== 'started') throw new Error(`round ${round}: the share did not start: ${outcome}`);
  return alice.until(`round ${round}: Bob’s share in Alice’s mini window`, miniStream);
}

/** Bob stops every share and Alice's mini window lets this one go. */
async function stop(bob, alice, round, sid) {
  await toChannels(bob);
  await bob.until(`round ${round}: stop all`, 'const b = document.querySelector("[data-share-stop-all]"); if (!b) return false; b.click(); return true;');
  await alice.until(`round ${round}: Bob’s share gone from Alice’s call`, `return document.querySelector("[data-mini-stream]")?.dataset.miniStream !== ${JSON.stringify(sid)}`);
}

await runScenario(
  'screen-share-again',
  async (lab) => {
    lab.lab.spawn('python3', ['-c', `import tkinter as t\nr = t.Tk()\nr.title(${JSON.stringify(TITLE)})\nr.geometry('646x362+40+40')\nr.configure(bg='#2050e0')\nr.mainloop()`], {
      env: { ...process.env, DISPLAY: lab.env.DISPLAY },
      stdio: 'ignore',
    });
    const alice = await lab.openSignedIn('alice', 'demo');
    const bobLab = await lab.person('bob');
    const bob = await bobLab.openSignedIn('bob', 'demo');
    await lab.reloadPage(alice, '', '?lang=en');
    await bobLab.reloadPage(bob, '', '?lang=en');
    await joinLounge(alice);
    await joinLounge(bob);
    // Alice away from the call view: Bob's shares come to her mini window.
    await toChannels(alice);
    await alice.run(`[...document.querySelectorAll('[data-channel]')].find((c) => c.dataset.channel && !c.dataset.channel.startsWith('voice:'))?.click()`);

    for (let round = 1; round <= 2 * ROUNDS; round++) {
      if (round === ROUNDS + 1) {
        await toChannels(bob);
        await bob.run('document.querySelector("[data-voice-control=leave]").click()');
        await bob.until('Bob out of the call', 'return !document.querySelector("[data-voice-bar]")');
        await joinLounge(bob);
      }
      const sid = await share(bob, alice, round);
      if (round === 2 * ROUNDS) {
        await alice.until('a picture of Bob’s last share', 'return Number(document.querySelector("[data-mini-stream] [data-stream-frames]")?.dataset.streamFrames) > 0');
      }
      await stop(bob, alice, round, sid);
    }

    await bobLab.close(bob);
    await lab.close(alice);
  },
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
