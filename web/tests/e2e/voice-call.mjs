// Alice and Bob, each in a program of their own: Alice sets the demo voice channel's status and limit
// from its menu and Bob sees them; both join the channel from the channel list (Alice through the pre-join
// check, Bob, who turned it off, straight away: the call scene shows the join's progress, then the stage)
// and each sees the other in
// the call and speaking (each program sends a test tone as its voice); Bob turns Alice down for himself in
// her volume popover; Alice opens the call stage, which shows Bob's tile speaking; then a mute from the
// stage, Bob's mute and deafen on Alice's stage and a leave from the stage show on the other side.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-call.mjs <program> <homeserver double> <media-server double>
import { runScenario } from './program.mjs';
import { joinLounge, lounge, memberOf } from './lounge.mjs';

/** A member's tile on the call stage, with its marks. */
const tileOf = (user) => `const t = document.querySelector(${JSON.stringify(`[data-stage] [data-stage-member="${user}"]`)}); return t ? { speaking: t.dataset.speaking === 'true', mark: t.querySelector('[data-mark]')?.dataset.mark ?? null } : null;`;

/** Joins without the pre-join check: the call scene shows the joining view, with the join's phases as they
 * come, until the call is there and the stage takes its place beside the server's channel list; then back to
 * the channel list's scene. */
async function joinLoungeDirectly(window) {
  await window.until('the Lounge in the channel list', `return !!(${lounge})`);
  await window.run(`window.__joining = { seen: false, phases: 0 };
    new MutationObserver(() => {
      const view = document.querySelector('[data-voice-joining]');
      if (!view) return;
      window.__joining.seen = true;
      window.__joining.phases = Math.max(window.__joining.phases, view.querySelectorAll('[data-phase]').length);
    }).observe(document.body, { subtree: true, childList: true });`);
  await window.run(`(${lounge}).querySelector('.brelk-channels__open').click()`);
  await window.until('the call stage once joined', 'return !!document.querySelector("[data-stage]") && !document.querySelector("[data-voice-joining]")');
  const joining = await window.run('return window.__joining');
  if (!joining.seen || joining.phases < 1 || (await window.run('return !!document.querySelector("[data-prejoin]")'))) {
    throw new Error(`no joining view with phases during the join (${JSON.stringify(joining)})`);
  }
  await window.until('the server’s channels beside the stage', `return !!document.querySelector("[data-stage]") && !!(${lounge})`);
  await window.run(`[...document.querySelectorAll('[data-server] button')].find((b) => b.getAttribute('aria-label') === 'Zorv Demo').click()`);
  await window.until('the voice bar', 'return !!document.querySelector("[data-voice-bar]")');
}

await runScenario(
  'voice-call',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');
    const bobLab = await lab.person('bob');
    const bob = await bobLab.openSignedIn('bob', 'demo');
    await lab.reloadPage(alice, '', '?lang=en');
    // Bob joins voice channels without the pre-join check.
    await bobLab.reloadPage(bob, `const p = JSON.parse(localStorage.getItem('brelk.prefs') ?? '{}');
      p.voice = { ...(p.voice ?? {}), prejoin: false };
      localStorage.setItem('brelk.prefs', JSON.stringify(p));`, '?lang=en');

    // Alice gives the Lounge a status and a limit from its menu; Bob's channel list shows both.
    for (const [item, field, value] of [['Channel status…', 'status', 'ranked games'], ['User limit…', 'limit', '5']]) {
      await alice.until('the Lounge', `return !!(${lounge})`);
      await alice.run(`(${lounge}).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 120, clientY: 200 }))`);
      await alice.until('the channel menu', 'return !!document.querySelector("[data-voice-menu]")');
      await alice.clickText(item);
      await alice.type(`[data-voice-meta=${field}] input`, value);
      await alice.pressKey('\uE007'); // Enter saves
      await alice.until('the editor closed', 'return !document.querySelector("[data-voice-meta]")');
    }
    await bob.until('the Lounge status and limit on Bob’s side', `const c = ${lounge}; return c?.querySelector('[data-voice-status]')?.textContent.trim() === 'ranked games' && c?.querySelector('.brelk-channels__limit')?.textContent.trim() === '0/5';`);

    await joinLounge(alice);
    await joinLoungeDirectly(bob);
    await alice.until('Bob in the Lounge on Alice’s side', `return !!(() => { ${memberOf('@bob:localhost')} })()`);
    await bob.until('Alice in the Lounge on Bob’s side', `return !!(() => { ${memberOf('@alice:localhost')} })()`);

    await alice.until('Bob speaking on Alice’s side', `return (() => { ${memberOf('@bob:localhost')} })()?.speaking === true`);
    await bob.until('Alice speaking on Bob’s side', `return (() => { ${memberOf('@alice:localhost')} })()?.speaking === true`);

    // Bob turns Alice off for himself alone: the popover shows it again from the program's record.
    const popover = '[data-user-volume="@alice:localhost"]';
    await bob.click('[data-volume-open="@alice:localhost"]');
    await bob.until('the volume popover', `return !!document.querySelector(${JSON.stringify(popover)})`);
    await bob.run(`document.querySelector(${JSON.stringify(`${popover} label`)}).click()`);
    await bob.run('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');
    await bob.until('the popover closed', `return !document.querySelector(${JSON.stringify(popover)})`);
    await bob.click('[data-volume-open="@alice:localhost"]');
    await bob.until('Alice muted for Bob', `return document.querySelector(${JSON.stringify(`${popover} input[type=checkbox]`)})?.checked === true`);
    await bob.run('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');

    // Alice opens the call from its channel: the stage shows Bob's tile, speaking and then muted.
    await alice.run(`(${lounge}).querySelector('.brelk-channels__open').click()`);
    await alice.until('the call stage', 'return !!document.querySelector("[data-stage=grid]")');
    await alice.until('Bob speaking on Alice’s stage', `return (() => { ${tileOf('@bob:localhost')} })()?.speaking === true`);
    await alice.until('Alice’s own tile on her stage', `return !!(() => { ${tileOf('@alice:localhost')} })()`);

    await alice.click('[data-stage-control=mute]');
    await bob.until('Alice muted on Bob’s side', `return (() => { ${memberOf('@alice:localhost')} })()?.mark === 'muted'`);
    await alice.until('Alice muted on her own stage', `return (() => { ${tileOf('@alice:localhost')} })()?.mark === 'muted'`);
    await bob.click('[data-voice-control=mute]');
    await alice.until('Bob muted on Alice’s stage', `return (() => { ${tileOf('@bob:localhost')} })()?.mark === 'muted'`);
    await bob.click('[data-voice-control=deafen]');
    await alice.until('Bob deafened on Alice’s stage', `return (() => { ${tileOf('@bob:localhost')} })()?.mark === 'deafened'`);

    await alice.click('[data-stage-control=leave]');
    await alice.until('Alice out of the call', 'return !document.querySelector("[data-stage]") && !document.querySelector("[data-voice-bar]")');
    await bob.until('Alice gone from Bob’s Lounge', `return !(() => { ${memberOf('@alice:localhost')} })()`);

    await bobLab.close(bob);
    await lab.close(alice);
  },
  // Each program sends a steady test tone as its voice: what the window shows of speech does not hang on
  // the microphone path, which the native tests and the mouth-to-ear bench cover.
  { media: true, env: { BRELK_AUDIO: 'tone:440' } },
);
