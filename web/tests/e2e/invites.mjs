// A join link in a message shows alice a card that opens the join dialog. alice makes a server and an
// invite link in the real window. A newcomer, erin, signs in to the same
// window, finds a community server in the directory and joins it, pastes alice's short link into the join
// dialog, sees what it leads to and lands in alice's server, and accepts an invitation from its bar.
// Usage (under dbus-run-session): node invites.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const SERVER = 'Invite Guild';
const COMMUNITY = 'Chess club';

/** A new account on the double, through its registration's dummy stage. */
async function register(homeserver, user, password) {
  const post = (body) => fetch(`${homeserver}/_matrix/client/v3/register`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
  }).then((r) => r.json());
  const challenge = await post({ username: user, password });
  const done = await post({ username: user, password, auth: { type: 'm.login.dummy', session: challenge.session } });
  if (!done.user_id) throw new Error(`registration of ${user} failed: ${JSON.stringify(done)}`);
}

const serverOpen = (name) =>
  `return document.querySelector("[data-server-channels] .brelk-channels__title")?.textContent === ${JSON.stringify(name)}`;
const signOut = `
  const base = window.__BRELK_SHELL__?.ipc || 'ipc://localhost/';
  return fetch(base + 'brelk_logout', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' })
    .then((r) => r.status);`;

const b64url = (text) => Buffer.from(text, 'utf8').toString('base64url');

await runScenario('invites', async (lab) => {
  // A join link in a message shows as a card that opens the join dialog with it.
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  const general = await bob.roomNamed('general');
  const carried = `https://join.zorv.org/brelk/join#2.~${b64url(general.slice(1))}.abcdef.${'k'.repeat(22)}.${b64url('Demo Guild')}`;
  await bob.send(general, { msgtype: 'm.text', body: `come in: ${carried}` });

  const window = await lab.openSignedIn('alice', 'demo', '.brelk-rail__add');
  await window.until('the invite card', `return document.querySelector("[data-invite-card]")?.dataset.inviteCard === ${JSON.stringify(general)}`, 60_000);
  await window.click('[data-invite-card] [data-invite-card-join]');
  await window.until("the join dialog with the card's link", `return document.querySelector("[data-join-dialog] input[name=link]")?.value === ${JSON.stringify(carried)}`);
  await window.clickText('Cancel');
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');
  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector("[data-create=server] input[name=name]")');
  await window.type('[data-create=server] input[name=name]', SERVER);
  await window.click('button[type=submit][form=brelk-create-form]');
  await window.until('the new server open', `return document.querySelector("[data-server-channels] .brelk-channels__title")?.textContent === ${JSON.stringify(SERVER)}`, 60_000);

  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');
  await window.click('[data-server-channels] [data-invite-people]');
  await window.until('the invite dialog', 'return !!document.querySelector("[data-invite-make]")');
  await window.click('[data-invite-make]');
  const link = await window.until('the invite link', 'return document.querySelector("[data-invite-link]")?.value', 30_000);
  if (!/^https:\/\/join\.zorv\.org\/t\/[A-Za-z0-9]{8}$/.test(link)) throw new Error(`unexpected link ${link}`);

  // Nobody of alice's server is online once she signs out: her server lets everyone in, so bob's join
  // needs no member to answer a knock.
  const alice = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const space = await alice.roomNamed(SERVER);
  const rules = await alice.call('GET', `/rooms/${encodeURIComponent(space)}/state/m.room.join_rules/`);
  if (rules.join_rule !== 'knock') throw new Error(`the link left the join rule ${JSON.stringify(rules)}`);
  await alice.call('PUT', `/rooms/${encodeURIComponent(space)}/state/m.room.join_rules/`, { join_rule: 'public' });
  const community = (await alice.call('POST', '/createRoom', {
    name: COMMUNITY, visibility: 'public', preset: 'public_chat', creation_content: { type: 'm.space' },
  })).room_id;
  await register(lab.homeserver, 'erin', 'erin-password');

  await window.clickText('Done');
  const status = await window.run(signOut);
  if (status !== 200) throw new Error(`sign-out answered ${status}`);
  // The page asks for the session again when it loads.
  await window.run('location.reload()');
  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")', 30_000);
  await window.type('[data-mode=login] input[name=user]', 'erin');
  await window.type('[data-mode=login] input[name=password]', 'erin-password');
  await window.clickText('Sign in');
  await window.until('erin signed in', 'return !!document.querySelector(".brelk-rail__add")', 60_000);

  // A newcomer's empty page offers finding a server.
  await window.clickText('Find a server');
  await window.until('the community listed', `return !!document.querySelector("[data-discover-dialog] [data-community]")`, 30_000);
  const listed = await window.run('return [...document.querySelectorAll("[data-community]")].map((e) => e.dataset.community)');
  if (!listed.includes(community)) throw new Error(`the directory listed ${JSON.stringify(listed)}`);
  await window.run(`[...document.querySelectorAll("[data-community]")].find((e) => e.dataset.community === ${JSON.stringify(community)}).querySelector("button").click()`);
  await window.until('the community open', serverOpen(COMMUNITY), 60_000);
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');

  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector("[data-create=server] [data-open-join], .zorv-dialog [data-open-join]")');
  await window.click('.zorv-dialog [data-open-join]');
  await window.until('the join dialog', 'return !!document.querySelector("[data-join-dialog] input[name=link]")');
  await window.type('[data-join-dialog] input[name=link]', `here you go: ${link}`);
  const card = await window.until('what the link leads to', `const card = document.querySelector("[data-join-card]"); return card?.dataset.joinCard === ${JSON.stringify(space)} && card.textContent;`, 30_000);
  if (!card.includes(SERVER)) throw new Error(`the card shows ${card}`);
  await window.click('[data-join-submit]');
  await window.until("alice's server open", serverOpen(SERVER), 60_000);
  await window.until('the join dialog closed', 'return !document.querySelector("[data-join-dialog]")');


  // An invitation waits in its bar until erin accepts it.
  const second = (await alice.call('POST', '/createRoom', { name: 'Second Guild', creation_content: { type: 'm.space' } })).room_id;
  await alice.call('POST', `/rooms/${encodeURIComponent(second)}/invite`, { user_id: '@erin:localhost' });
  await window.until('the invitation bar', `return [...document.querySelectorAll("[data-invite-banner]")].some((b) => b.dataset.inviteBanner === ${JSON.stringify(second)})`, 60_000);
  await window.click('[data-invite-banner] [data-invite-accept]');
  await window.until('the bar gone', 'return !document.querySelector("[data-invite-banner]")', 60_000);
  const member = await alice.call('GET', `/rooms/${encodeURIComponent(second)}/state/m.room.member/${encodeURIComponent('@erin:localhost')}`);
  if (member.membership !== 'join') throw new Error(`erin's membership is ${JSON.stringify(member)}`);
});
