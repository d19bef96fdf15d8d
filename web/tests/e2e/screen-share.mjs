// Bob shares a test window in a call with Alice from the real window: his screen picker lists the window
// on the applications tab, he starts the share, and Alice, away from the call view, gets it in the mini
// stream window, pops it out and sees the window's blue in the pop-out's stream viewer; Bob's "Stop all"
// then takes the share away from Alice's call.
// It needs the native share side (`brelk_screen_start`): until the program answers that command, the
// scenario ends as skipped (77) once the picker has listed the test window.
// Usage (under dbus-run-session, with the test sound server):
//   node screen-share.mjs <program> <homeserver double> <media-server double>
import { runScenario, ScenarioSkipped } from './program.mjs';
import { joinLounge, lounge, toChannels } from './lounge.mjs';

const TITLE = 'Brelk test window';
const BLUE = '#2050e0';

// The mean colour of the middle of the stream viewer's canvas.
const middleColour = `
  const c = document.querySelector('[data-stream-viewer] canvas');
  if (!c || !c.width || !(Number(document.querySelector('[data-stream-view]')?.dataset.streamFrames) > 0)) return null;
  const w = Math.floor(c.width / 4), h = Math.floor(c.height / 4);
  const d = c.getContext('2d').getImageData(Math.floor(c.width / 2 - w / 2), Math.floor(c.height / 2 - h / 2), w, h).data;
  const sum = [0, 0, 0];
  for (let i = 0; i < w * h; i++) for (let k = 0; k < 3; k++) sum[k] += d[i * 4 + k];
  return sum.map((v) => Math.round(v / (w * h)));`;

await runScenario(
  'screen-share',
  async (lab) => {
    // A plain blue window on the lab's display, which both programs see.
    lab.lab.spawn('python3', ['-c', `import tkinter as t\nr = t.Tk()\nr.title(${JSON.stringify(TITLE)})\nr.geometry('640x360+40+40')\nr.configure(bg=${JSON.stringify(BLUE)})\nr.mainloop()`], {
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

    await toChannels(bob);
    // Clicked in the page: a passing notice may lie over the voice bar for a moment.
    await bob.until('the share button', 'const b = document.querySelector("[data-voice-control=share]"); if (!b) return false; b.click(); return true;');
    await bob.until('the picker', 'return !!document.querySelector("[data-share-picker]")');
    await bob.run('[...document.querySelectorAll("[data-share-picker] [role=radio]")].find((b) => b.textContent.trim() === "Applications").click()');
    await bob.until('the test window in the picker', `const s = document.querySelector('[data-share-source=${JSON.stringify(TITLE)}]'); if (!s) return false; s.click(); return s.classList.contains('is-on');`);
    await bob.click('[data-share-start]');
    const outcome = await bob.until(
      'the share to start',
      'const e = document.querySelector("[data-share-error]"); if (e) return "error: " + e.textContent; return document.querySelector("[data-share-picker]") ? null : "started";',
    );
    if (outcome.includes('not available yet')) {
      throw new ScenarioSkipped(`the picker listed "${TITLE}", but brelk_screen_start is not available yet (${outcome})`);
    }
    if (outcome !== 'started') throw new Error(`the share did not start: ${outcome}`);

    // Alice away from the call view: the mini window brings Bob's share, its pop-out shows the picture.
    await toChannels(alice);
    await alice.run(`[...document.querySelectorAll('[data-channel]')].find((c) => c.dataset.channel && !c.dataset.channel.startsWith('voice:'))?.click()`);
    await alice.until('Bob’s share in the mini window', 'return !!document.querySelector("[data-mini-stream]")');
    await alice.click('[data-mini-popout]');
    await alice.useWindow('popout=');
    const colour = await alice.until('Bob’s blue window in the pop-out', `const m = (() => { ${middleColour} })(); return m && m[2] > 150 && m[0] < 110 ? m : null;`);
    console.log(`screen-share: the pop-out shows ${colour}`);

    // "Stop all" ends the share for the watcher too, not only Bob's panel.
    await toChannels(bob);
    await bob.until('stop all', 'const b = document.querySelector("[data-share-stop-all]"); if (!b) return false; b.click(); return true;');
    await alice.useWindow('lang=en');
    await alice.until('Bob’s share gone from Alice’s call', 'return !document.querySelector("[data-mini-stream]")');

    await bobLab.close(bob);
    await lab.close(alice);
  },
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
