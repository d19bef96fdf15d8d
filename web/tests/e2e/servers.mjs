// A user makes a server and two channels through the views of the real window, drags a channel to
// the top of the list, and a second client of the same account sees the new order on the
// homeserver. A category and a new name the second client gives a channel reach the window, and a drag
// into that category moves a channel into it. The server's overview, members and member card, and the
// servers page, show the new server.
// Usage (under dbus-run-session): node servers.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';
import { closeFreshInvite } from './server-world.mjs';

const SERVER = 'E2E Guild';
const listed = 'return [...document.querySelectorAll("[data-server-channels] [data-channel]")].map((c) => c.querySelector(".brelk-channels__name")?.textContent ?? "")';

async function createChannel(window, name) {
  // A closing dialog stays in the page until its fade ends.
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');
  await window.click('[data-server-channels] [data-add-channel]');
  await window.until('the channel dialog', 'return !!document.querySelector("[data-create=channel] input[name=name]")');
  await window.type('[data-create=channel] input[name=name]', name);
  await window.click('button[type=submit][form=brelk-create-form]');
  await window.until(`the channel ${name}`, `const names = (() => { ${listed} })(); return names.includes(${JSON.stringify(name)}) && names;`);
}

/** Drags the channel named `from` onto the channel named `to` in the channel list. */
function drag(window, from, to) {
  return window.run(`
    const item = (name) => [...document.querySelectorAll("[data-server-channels] [data-channel]")]
      .find((c) => c.querySelector(".brelk-channels__name")?.textContent === name);
    const source = item(${JSON.stringify(from)});
    const target = item(${JSON.stringify(to)});
    source.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true }));
    source.dispatchEvent(new DragEvent("dragend", { bubbles: true, cancelable: true }));`);
}

/** The space's channel names in the order its child events give them, as the homeserver holds them. */
async function childOrder(matrix, space) {
  const state = await matrix.call('GET', `/rooms/${encodeURIComponent(space)}/state`);
  const children = state
    .filter((e) => e.type === 'm.space.child' && Array.isArray(e.content?.via) && e.content.via.length > 0)
    .map((e) => ({ room: e.state_key, order: typeof e.content.order === 'string' ? e.content.order : '~' }))
    .sort((a, b) => (a.order < b.order ? -1 : a.order > b.order ? 1 : 0));
  const names = [];
  for (const child of children) {
    const name = await matrix.call('GET', `/rooms/${encodeURIComponent(child.room)}/state/m.room.name/`).catch(() => ({}));
    names.push(`${name.name ?? child.room}:${child.order}`);
  }
  return names;
}

await runScenario('servers', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo', '.brelk-rail__add');
  // Wide enough for the overview to show the members beside it.
  await window.call('POST', '/window/rect', { width: 1600, height: 1000 });

  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector("[data-create=server] input[name=name]")');
  await window.type('[data-create=server] input[name=name]', SERVER);
  await window.click('button[type=submit][form=brelk-create-form]');
  await window.until('the new server open', `return document.querySelector("[data-server-channels] .brelk-channels__title")?.textContent === ${JSON.stringify(SERVER)}`);
  await closeFreshInvite(window);

  await createChannel(window, 'alpha');
  await createChannel(window, 'beta');
  const before = await window.run(listed);
  const last = before.filter((n) => n === 'alpha' || n === 'beta' || n === 'general').at(-1);
  const first = before[0];
  if (!last || last === first) throw new Error(`unexpected channel list ${JSON.stringify(before)}`);

  // Drag the last text channel onto the first.
  await drag(window, last, first);
  const after = await window.until('the dragged channel on top', `const n = (() => { ${listed} })(); return n[0] === ${JSON.stringify(last)} && n;`);

  const other = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const space = await other.roomNamed(SERVER);
  const order = await childOrder(other, space);
  if (!order[0]?.startsWith(`${last}:`)) throw new Error(`the homeserver's order is ${JSON.stringify(order)}, the window showed ${JSON.stringify(after)}`);

  // The other client puts "alpha" into a category: the state change alone moves it in the window's list.
  const alpha = await other.roomNamed('alpha');
  const beta = await other.roomNamed('beta');
  await other.call('PUT', `/rooms/${encodeURIComponent(space)}/state/org.zorv.brelk.categories/`, {
    list: [{ id: 'c1', name: 'Main' }],
    of: { [alpha]: 'c1' },
  });
  const inMain = 'return [...document.querySelectorAll("[data-server-channels] [data-category=c1] .brelk-channels__name")].map((n) => n.textContent)';
  await window.until('the channel in its category', `return (() => { ${inMain} })().includes("alpha")`);
  // It is renamed; a message refreshes the window's record.
  await other.call('PUT', `/rooms/${encodeURIComponent(alpha)}/state/m.room.name/`, { name: 'alpha-renamed' });
  await other.send(alpha, { msgtype: 'm.text', body: 'renamed' });
  await window.until('the renamed channel in its category', `return (() => { ${inMain} })().includes("alpha-renamed")`);

  // Dragging "beta" onto it moves "beta" into the category too.
  await drag(window, 'beta', 'alpha-renamed');
  await window.until('beta in the category', `return (() => { ${inMain} })().includes("beta")`);
  const categories = await other.call('GET', `/rooms/${encodeURIComponent(space)}/state/org.zorv.brelk.categories/`);
  if (categories.of?.[beta] !== 'c1') throw new Error(`the homeserver's categories are ${JSON.stringify(categories)}`);

  // The server's front page lists its channels and members; a member opens a card.
  await window.click('[data-server-channels] .brelk-channels__title');
  await window.until('the overview', `return document.querySelector("[data-view=overview] h1")?.textContent === ${JSON.stringify(SERVER)}`);
  await window.until('the members list', `return !!document.querySelector("[data-view=members] [data-member='@alice:localhost']")`);
  await window.click('[data-view=members] [data-member="@alice:localhost"]');
  await window.until('the member card', `return !!document.querySelector("[data-user-card='@alice:localhost']")`);

  // The servers page, opened by its query parameter, lists the new server and opens it.
  await lab.reloadPage(window, '', '?scene=servers');
  const card = await window.until('the servers page', `return [...document.querySelectorAll("[data-view=serversHome] [data-server-card]")].find((c) => c.textContent.includes(${JSON.stringify(SERVER)}))?.dataset.serverCard`);
  if (card !== space) throw new Error(`the servers page names ${card} for ${space}`);
  await window.click(`[data-server-card="${space}"]`);
  await window.until('the server opened from its card', `return document.querySelector("[data-server-channels]")?.dataset.serverChannels === ${JSON.stringify(space)}`);
  await lab.close(window);
});
