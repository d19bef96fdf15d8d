// A demo user signs in in the real window: the server rail and the title bar show the
// account's servers and rooms from the snapshot, and messages another user sends in a burst
// reach the page as coalesced updates that it merges into the server's mention count.
// Usage (under dbus-run-session): node snapshot-view.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const tile = (name) => `.brelk-rail [data-server] button[aria-label=${JSON.stringify(name)}]`;
const badgeOf = (name) => `
  const item = document.querySelector(${JSON.stringify(tile(name))})?.closest('[data-server]');
  return item ? { badge: item.querySelector('.brelk-rail__badge')?.textContent ?? '', unread: item.classList.contains('is-unread') } : null;`;

await runScenario('snapshot-view', async (lab) => {
  const window = await lab.open();
  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  await window.type('[data-mode=login] input[name=user]', 'alice');
  await window.type('[data-mode=login] input[name=password]', 'demo');
  await window.clickText('Sign in');
  const before = await window.until('the server in the rail', badgeOf('Zorv Demo'), 60_000);
  if (before.badge !== '') throw new Error(`a mention badge before any mention: ${JSON.stringify(before)}`);
  // The first server and its first text channel are selected: the title bar names both.
  const crumbs = await window.until('the breadcrumb', 'return [...document.querySelectorAll(".brelk-crumbs__item")].map((c) => c.textContent).join(" / ")');
  if (crumbs !== 'Zorv Demo / #general') throw new Error(`the breadcrumb shows ${crumbs}`);

  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  const random = await bob.roomNamed('random'); // #general is open on the page, so it would be read at once
  for (let i = 1; i <= 3; i++) {
    await bob.send(random, { msgtype: 'm.text', body: `@alice ping ${i}`, 'm.mentions': { user_ids: ['@alice:localhost'] } });
  }
  const after = await window.until('three mentions on the server', `const s = (() => { ${badgeOf('Zorv Demo')} })(); return s?.badge === '3' && s;`, 30_000);
  if (!after.unread) throw new Error('the server is not marked unread');
  await lab.close(window);
});
