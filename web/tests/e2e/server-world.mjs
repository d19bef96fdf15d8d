// A server that alice makes in the window and bob joins through the homeserver, for the moderation
// scenarios.
import { Matrix } from './matrix.mjs';

export const BOB = '@bob:localhost';

/** The space's channel rooms, as its child events name them on the homeserver. */
async function channelsOf(matrix, space) {
  const state = await matrix.call('GET', `/rooms/${encodeURIComponent(space)}/state`);
  return state.filter((e) => e.type === 'm.space.child' && Array.isArray(e.content?.via) && e.content.via.length > 0).map((e) => e.state_key);
}

/**
 * Signs alice in, makes the server `name` from the rail and has bob join it. A message of alice's second
 * client refreshes the window's record (a membership change alone does not refresh it yet).
 */
/** A new server opens with its invite dialog over it: waits for it and closes it. */
export async function closeFreshInvite(window) {
  await window.until("the new server's invite dialog", 'return !!document.querySelector("[data-invite-dialog]")');
  await window.clickText('Done');
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');
}

export async function serverWithBob(lab, name) {
  const window = await lab.openSignedIn('alice', 'demo', '.brelk-rail__add');
  // Wide enough for the overview to show the members beside it.
  await window.call('POST', '/window/rect', { width: 1600, height: 1000 });

  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector("[data-create=server] input[name=name]")');
  await window.type('[data-create=server] input[name=name]', name);
  await window.click('button[type=submit][form=brelk-create-form]');
  await window.until('the new server open', `return document.querySelector("[data-server-channels] .brelk-channels__title")?.textContent === ${JSON.stringify(name)}`);
  await closeFreshInvite(window);

  const alice = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const space = await alice.roomNamed(name);
  await alice.call('POST', `/rooms/${encodeURIComponent(space)}/invite`, { user_id: BOB });
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  await bob.call('POST', `/rooms/${encodeURIComponent(space)}/join`, {});
  const [channel] = await channelsOf(alice, space);
  if (!channel) throw new Error('the new server has no channel');
  await alice.send(channel, { msgtype: 'm.text', body: 'bob is here' });
  return { window, alice, bob, space, channel };
}

/** Clicks the open context menu's entry whose text is `label`. */
export function clickMenuEntry(window, label) {
  return window.until(`the menu entry ${label}`, `
    const entry = [...document.querySelectorAll('.brelk-menu [role^=menuitem]')]
      .find((e) => e.querySelector('.brelk-menu__label')?.textContent.trim() === ${JSON.stringify(label)});
    if (!entry) return false;
    entry.click();
    return true;`);
}
