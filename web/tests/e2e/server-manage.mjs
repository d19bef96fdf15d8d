// An owner manages a server through the views of the real window: renames it in its settings, renames a
// channel, makes it read-only and deletes it from its menu, adds a category, and finally leaves the
// server; the homeserver holds each change.
// Usage (under dbus-run-session): node server-manage.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';
import { serverWithBob } from './server-world.mjs';

const SERVER = 'Manage Guild';
const RENAMED = 'Managed Guild';
const names = 'return [...document.querySelectorAll("[data-server-channels] [data-channel]")].map((c) => c.querySelector(".brelk-channels__name")?.textContent ?? "")';

/** Replaces an input's text as typing would. */
function fill(window, css, text) {
  return window.run(`const input = document.querySelector(${JSON.stringify(css)});
    input.value = ${JSON.stringify(text)};
    input.dispatchEvent(new Event('input', { bubbles: true }));`);
}

function channelMenu(window, name) {
  return window.run(`[...document.querySelectorAll("[data-server-channels] [data-channel]")]
    .find((c) => c.querySelector(".brelk-channels__name")?.textContent === ${JSON.stringify(name)})
    .dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 120, clientY: 240 }))`);
}

async function pickMenuItem(window, label) {
  const item = `[...document.querySelectorAll(".brelk-menu [role^=menuitem]")].find((e) => e.querySelector(".brelk-menu__label")?.textContent.trim() === ${JSON.stringify(label)})`;
  await window.until(`the menu entry ${label}`, `return !!(${item})`);
  await window.run(`(${item}).click()`);
}

const state = (matrix, room, type, key = '') =>
  matrix.call('GET', `/rooms/${encodeURIComponent(room)}/state/${type}/${encodeURIComponent(key)}`).catch(() => ({}));

async function until(what, check) {
  for (let tries = 0; tries < 150; tries++) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`gave up waiting for ${what}`);
}

await runScenario('server-manage', async (lab) => {
  const { window, alice, bob, space } = await serverWithBob(lab, SERVER);

  // A new text channel to manage.
  await window.click('[data-server-channels] [data-add-channel]');
  await window.until('the channel dialog', 'return !!document.querySelector("[data-create=channel] input[name=name]")');
  await window.type('[data-create=channel] input[name=name]', 'notes');
  await window.click('button[type=submit][form=brelk-create-form]');
  await window.until('the channel notes', `return (() => { ${names} })().includes("notes")`, 30_000);
  const notes = await alice.roomNamed('notes');

  // The server's name, from the overview of its settings.
  await window.click('[data-server-channels] [data-server-settings-open]');
  await window.until('the overview tab', 'return !!document.querySelector("[data-settings-tab=overview] [data-server-profile]")');
  await fill(window, '[data-server-profile] input[name=name]', RENAMED);
  await window.click('[data-server-profile-save]');
  await until('the new server name on the homeserver', async () => (await state(alice, space, 'm.room.name')).name === RENAMED);
  await window.until('the new name in the window', `return document.querySelector("[data-server-channels] .brelk-channels__title")?.textContent === ${JSON.stringify(RENAMED)}`, 30_000);
  await window.click('[data-settings-close]');

  // The channel's menu renames it and makes it read-only.
  await channelMenu(window, 'notes');
  await pickMenuItem(window, 'Rename channel');
  await window.until('the rename dialog', 'return !!document.querySelector("[data-manage-dialog=channelRename] input[name=name]")');
  await fill(window, '[data-manage-dialog=channelRename] input[name=name]', 'journal');
  await window.clickText('Save');
  await until('the new channel name on the homeserver', async () => (await state(alice, notes, 'm.room.name')).name === 'journal');
  await window.until('the renamed channel in the list', `return (() => { ${names} })().includes("journal")`, 30_000);

  await channelMenu(window, 'journal');
  await pickMenuItem(window, 'Read-only');
  await until('the read-only levels', async () => (await state(alice, notes, 'm.room.power_levels')).events_default === 50);

  // Deleting it asks first; the channel goes from the list.
  await channelMenu(window, 'journal');
  await pickMenuItem(window, 'Delete channel');
  await window.until('the delete question', 'return document.querySelector(".zorv-dialog h2")?.textContent === "Delete the channel “journal”?"');
  await window.click('[data-manage-confirm]');
  // The owner leaves the channel with it; the space shows the unlink.
  await until('the channel unlinked', async () => JSON.stringify(await state(alice, space, 'm.space.child', notes)) === '{}');
  await window.until('the channel gone from the list', `return !(() => { ${names} })().includes("journal")`, 30_000);

  // A category from the channel list's own menu: the homeserver lists it and the window shows its heading.
  await window.run(`document.querySelector("[data-server-channels]").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 120, clientY: 400 }))`);
  await pickMenuItem(window, 'New category');
  await window.until('the category dialog', 'return !!document.querySelector("[data-manage-dialog=categoryCreate] input[name=name]")');
  await fill(window, '[data-manage-dialog=categoryCreate] input[name=name]', 'Talks');
  await window.clickText('Create');
  await until('the category on the homeserver', async () => (await state(alice, space, 'org.zorv.brelk.categories')).list?.some((c) => c.name === 'Talks'));
  await window.until('the category heading', 'return [...document.querySelectorAll("[data-category-title]")].some((h) => h.textContent === "Talks")', 30_000);

  // Leaving the server from its menu in the rail.
  await window.run(`document.querySelector('[data-server="${space}"] button').dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 30, clientY: 120 }))`);
  await pickMenuItem(window, 'Leave server');
  await window.until('the leave question', `return document.querySelector(".zorv-dialog h2")?.textContent === ${JSON.stringify(`Leave “${RENAMED}”?`)}`);
  await window.click('[data-manage-confirm]');
  await until('alice out of the server', async () => (await state(bob, space, 'm.room.member', '@alice:localhost')).membership === 'leave');
  await window.until('the server gone from the rail', `return !document.querySelector('[data-server="${space}"]')`, 30_000);
  await lab.close(window);
});
