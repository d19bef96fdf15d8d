// The demo server's voice channel, the Lounge, in the real window, as the call scenarios use it.

/** A script expression for the entry of the channel named `name` in the channel list. */
export const channelNamed = (name) =>
  `[...document.querySelectorAll('[data-channel]')].find((c) => c.querySelector('.brelk-channels__name')?.textContent === ${JSON.stringify(name)})`;

/** A script expression for the Lounge's entry in the channel list. */
export const lounge = channelNamed('Lounge');

/** The members the channel list shows in the Lounge, with their marks. */
const loungeMembers = `const c = ${lounge}; return c ? [...c.querySelectorAll('[data-voice-member]')].map((m) => ({ id: m.dataset.voiceMember, speaking: m.dataset.speaking === 'true', mark: m.querySelector('[data-mark]')?.dataset.mark ?? null })) : null;`;

/** A script body for `user`'s entry among the Lounge's members ({ id, speaking, mark }), or null. */
export const memberOf = (user) => `const all = (() => { ${loungeMembers} })(); return all?.find((m) => m.id === ${JSON.stringify(user)}) ?? null;`;

/** Joins the Lounge through the pre-join check; the voice bar then shows the call. */
export async function joinLounge(window) {
  await window.until('the Lounge in the channel list', `return !!(${lounge})`, 60_000);
  await window.run(`(${lounge}).querySelector('.brelk-channels__open').click()`);
  await window.until('the join dialog', 'return !!document.querySelector("[data-prejoin]")');
  await window.clickText('Join');
  await window.until('the voice bar', 'return !!document.querySelector("[data-voice-bar]")', 60_000);
}

/** Joins the Lounge with the pre-join check turned off: the call's stage opens beside the channel list. */
export async function joinLoungeStraight(window) {
  await window.until('the Lounge in the channel list', `return !!(${lounge})`, 60_000);
  await window.run(`(${lounge}).querySelector('.brelk-channels__open').click()`);
  await window.until('the call stage once joined', 'return !!document.querySelector("[data-stage]") && !document.querySelector("[data-voice-joining]")', 60_000);
}

/** Back to the server's channel list, where the voice bar is. */
export const toChannels = (window) =>
  window.until('the channel list', 'const b = document.querySelector(".brelk-rail [data-server] button"); if (!b) return false; b.click(); return !!document.querySelector("[data-voice-bar]");', 20_000);

/** Starts counting the call's rejoins in `window`: each shows the reconnecting bar for a moment. The
 * count so far is `window.__rejoins`. */
export const countRejoins = (window) =>
  window.run(`window.__rejoins = 0; let shown = false;
    new MutationObserver(() => {
      const now = !!document.querySelector('[data-bar=vrec]');
      if (now && !shown) window.__rejoins++;
      shown = now;
    }).observe(document.body, { subtree: true, childList: true });`);
