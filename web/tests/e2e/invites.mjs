// A join link in a message shows alice a card that opens the join dialog. alice makes a server from a
// Discord template in the real window; its invite dialog opens with a link made at once, invites bob by
// login, offers the same link again, makes a newcomer link and one with other terms, and the server's
// Invites tab lists the links and revokes one. A newcomer, erin, signs in to the same window, finds a
// community server in the directory and joins it, pastes alice's short link into the join dialog, sees
// what it leads to and lands in alice's server, and accepts an invitation from its bar.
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
  await window.until('the invite card', `return document.querySelector("[data-invite-card]")?.dataset.inviteCard === ${JSON.stringify(general)}`);
  await window.click('[data-invite-card] [data-invite-card-join]');
  await window.until("the join dialog with the card's link", `return document.querySelector("[data-join-dialog] input[name=link]")?.value === ${JSON.stringify(carried)}`);
  await window.clickText('Cancel');
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');
  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector("[data-create=server] input[name=name]")');
  // The layout comes from a Discord template the link service hands out; the name is preset from it.
  await window.type('[data-discord-import] input[name=discord-template]', 'https://discord.new/BookClub42');
  await window.click('[data-discord-import-submit]');
  await window.until('the imported template', 'return document.querySelector("[data-template-option=discord]")?.textContent.includes("From Discord: Book Club")');
  const summary = await window.run('return document.querySelector("[data-template-summary]").textContent');
  if (summary !== '1 category · 3 channels · 1 role') throw new Error(`the template sums up as ${summary}`);
  const preset = await window.run('return document.querySelector("[data-create=server] input[name=name]").value');
  if (preset !== 'Book Club') throw new Error(`the name was preset to ${preset}`);
  await window.type('[data-create=server] input[name=name]', SERVER);
  await window.click('button[type=submit][form=brelk-create-form]');
  await window.until('the new server open', `return document.querySelector("[data-server-channels] .brelk-channels__title")?.textContent === ${JSON.stringify(SERVER)}`);
  await window.until("the template's channels", 'return ["books", "news", "Reading room"].every((n) => document.querySelector("[data-server-channels]")?.textContent.includes(n))');

  // The new server's invite dialog opens by itself with a link.
  const linkShown = `const shown = document.querySelector("[data-invite-link]")?.dataset.inviteLink; return shown && shown !== "making" && shown;`;
  await window.until('the fresh invite dialog', 'return document.querySelector(".zorv-dialog")?.textContent.includes("is ready — invite people")');
  const link = await window.until('the invite link', linkShown);
  if (!/^https:\/\/join\.zorv\.org\/t\/[A-Za-z0-9]{8}$/.test(link)) throw new Error(`unexpected link ${link}`);
  const terms = () => window.run('return document.querySelector("[data-invite-terms]").textContent.replace(/\\s+/g, " ").trim()');
  if ((await terms()) !== 'Valid: 7 days · no limit · Edit') throw new Error(`the terms read ${await terms()}`);

  // bob is invited by his login.
  const alice = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const space = await alice.roomNamed(SERVER);
  await window.type('[data-invite-search]', 'bob');
  const bobRow = '[data-invite-friends] li[data-invite-friend="@bob:localhost"], [data-invite-friends] li[data-invite-login="bob"]';
  await window.until('a row for bob', `return !!document.querySelector(${JSON.stringify(bobRow)})`);
  await window.run(`document.querySelector(${JSON.stringify(bobRow)}).querySelector("[data-invite-user]").click()`);
  await window.until('bob invited', `return !!document.querySelector(${JSON.stringify(bobRow)})?.querySelector("[data-invite-state=done]")`);
  const bobMember = await alice.call('GET', `/rooms/${encodeURIComponent(space)}/state/m.room.member/${encodeURIComponent('@bob:localhost')}`);
  if (bobMember.membership !== 'invite') throw new Error(`bob's membership is ${JSON.stringify(bobMember)}`);

  // Opened again, the dialog offers the same link; a newcomer gets a one-time link of their own, kept for
  // the dialog; other terms make another link.
  await window.clickText('Done');
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');
  // This time from the server's menu on the rail.
  await window.run(`document.querySelector(${JSON.stringify(`.brelk-rail [data-server="${space}"] .brelk-rail__tile`)})
    .dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 40, clientY: 200 }))`);
  await window.until('the server menu', 'return !!document.querySelector("[role^=menuitem]")');
  await window.run('[...document.querySelectorAll("[role^=menuitem]")].find((b) => b.textContent.trim() === "Invite people").click()');
  await window.until('the same link again', `const shown = document.querySelector("[data-invite-link]")?.dataset.inviteLink; return shown === ${JSON.stringify(link)};`);
  await window.click('[data-invite-newcomer]');
  const newcomer = await window.until('a newcomer link', `${linkShown.replace('return shown &&', `return shown !== ${JSON.stringify(link)} &&`)}`);
  if ((await terms()) !== 'One-time · 7 days') throw new Error(`the newcomer terms read ${await terms()}`);
  await window.click('[data-invite-newcomer]');
  await window.until('the ordinary link back', `return document.querySelector("[data-invite-link]")?.dataset.inviteLink === ${JSON.stringify(link)}`);
  await window.click('[data-invite-newcomer]');
  await window.until('the same newcomer link', `return document.querySelector("[data-invite-link]")?.dataset.inviteLink === ${JSON.stringify(newcomer)}`);
  await window.click('[data-invite-newcomer]');
  await window.until('the ordinary link back', `return document.querySelector("[data-invite-link]")?.dataset.inviteLink === ${JSON.stringify(link)}`);
  await window.click('[data-invite-edit]');
  const choose = (css, label) => window.run(`const s = document.querySelector(${JSON.stringify(css)});
    s.selectedIndex = [...s.options].findIndex((o) => o.textContent.trim() === ${JSON.stringify(label)});
    s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await choose('[data-invite-ttl]', '1 hour');
  await choose('[data-invite-max-uses]', '5 uses');
  await window.click('[data-invite-create]');
  const limited = await window.until('a link with the new terms', `${linkShown.replace('return shown &&', `return ![${JSON.stringify(link)}, ${JSON.stringify(newcomer)}].includes(shown) &&`)}`);
  if ((await terms()) !== 'Valid: 1 hour · 5 uses · Edit') throw new Error(`the new terms read ${await terms()}`);
  await window.clickText('Done');
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');

  // The Invites tab lists the three links and revokes one after asking.
  await window.click('[data-server-channels] [data-server-settings-open]');
  await window.click('[data-settings-nav=invites]');
  const rows = '[data-settings-tab=invites] [data-invite-link-row]';
  const rowOf = (url) => `[...document.querySelectorAll(${JSON.stringify(rows)})].find((r) => r.querySelector("b")?.textContent === ${JSON.stringify(url.replace('https://', ''))})`;
  await window.until('the three links', `return document.querySelectorAll(${JSON.stringify(rows)}).length === 3`);
  const states = await window.run(`return [${[link, newcomer, limited].map((u) => `${rowOf(u)}?.querySelector("[data-invite-link-state]").textContent`).join(', ')}]`);
  if (JSON.stringify(states) !== JSON.stringify(['7 d left', '7 d left', '1 h left'])) throw new Error(`the links show ${JSON.stringify(states)}`);
  const limitedId = await window.run(`return ${rowOf(limited)}.dataset.inviteLinkRow`);
  await window.run(`${rowOf(limited)}.querySelector("[data-invite-link-revoke]").click()`);
  await window.until('the confirmation', 'return !!document.querySelector(".zorv-dialog")');
  await window.run('[...document.querySelectorAll(".zorv-dialog button")].find((b) => b.textContent.trim() === "Revoke").click()');
  await window.until('the revoked link gone', `return document.querySelectorAll(${JSON.stringify(rows)}).length === 2 && !${rowOf(limited)}`);
  const revoked = await alice.call('GET', `/rooms/${encodeURIComponent(space)}/state/org.zorv.brelk.invite_link/${encodeURIComponent(limitedId)}`);
  if (Object.keys(revoked).length !== 0) throw new Error(`the revoked record holds ${JSON.stringify(revoked)}`);
  // Its button opens the invite dialog; the tab asks again once the dialog closes.
  await window.click('[data-invite-links-create]');
  await window.until('the invite dialog from the tab', linkShown);
  await window.clickText('Done');
  await window.until('the tab listed again', `return document.querySelectorAll(${JSON.stringify(rows)}).length === 3`);
  await window.click('[data-settings-close]');

  // A text channel's menu invites straight into it, with a link of its own.
  await window.until('the settings closed', 'return !document.querySelector("[data-server-settings]")');
  await window.run(`[...document.querySelectorAll("[data-server-channels] [data-channel]")]
    .find((c) => c.querySelector(".brelk-channels__name")?.textContent === "books")
    .dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 120, clientY: 200 }))`);
  await window.until('the channel menu', 'return [...document.querySelectorAll("[role^=menuitem]")].some((b) => b.textContent.trim() === "Invite to #books")');
  await window.run('[...document.querySelectorAll("[role^=menuitem]")].find((b) => b.textContent.trim() === "Invite to #books").click()');
  await window.until('the channel invite dialog', `const d = document.querySelector(".zorv-dialog")?.textContent ?? ""; return d.includes("Invite to #books") && d.includes("The link takes your friend straight to this channel.")`);
  const channelLink = await window.until('the channel link', linkShown);
  if ([link, newcomer, limited].includes(channelLink)) throw new Error(`the channel got an earlier link ${channelLink}`);
  await window.clickText('Done');
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');
  // So does a voice channel's own menu.
  await window.run(`[...document.querySelectorAll("[data-server-channels] [data-channel]")]
    .find((c) => c.querySelector(".brelk-channels__name")?.textContent === "Reading room")
    .dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 120, clientY: 240 }))`);
  await window.until('the voice channel menu', 'return !!document.querySelector("[data-voice-menu] [data-voice-invite]")');
  await window.click('[data-voice-menu] [data-voice-invite]');
  await window.until('the voice invite dialog', 'return document.querySelector(".zorv-dialog")?.textContent.includes("Invite to “Reading room”")');
  await window.until('the voice channel link', linkShown);
  await window.clickText('Done');
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');

  // Nobody of alice's server is online once she signs out: her server lets everyone in, so bob's join
  // needs no member to answer a knock.
  const rules = await alice.call('GET', `/rooms/${encodeURIComponent(space)}/state/m.room.join_rules/`);
  if (rules.join_rule !== 'knock') throw new Error(`the link left the join rule ${JSON.stringify(rules)}`);
  await alice.call('PUT', `/rooms/${encodeURIComponent(space)}/state/m.room.join_rules/`, { join_rule: 'public' });
  const community = (await alice.call('POST', '/createRoom', {
    name: COMMUNITY, visibility: 'public', preset: 'public_chat', creation_content: { type: 'm.space' },
  })).room_id;
  await register(lab.homeserver, 'erin', 'erin-password');

  const status = await window.run(signOut);
  if (status !== 200) throw new Error(`sign-out answered ${status}`);
  // The page asks for the session again when it loads.
  await lab.reloadPage(window, '');
  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  await window.type('[data-mode=login] input[name=user]', 'erin');
  await window.type('[data-mode=login] input[name=password]', 'erin-password');
  await window.clickText('Sign in');
  await window.until('erin signed in', 'return !!document.querySelector(".brelk-rail__add")');

  // A newcomer's empty page offers finding a server.
  await window.clickText('Find a server');
  await window.until('the community listed', `return !!document.querySelector("[data-discover-dialog] [data-community]")`);
  const listed = await window.run('return [...document.querySelectorAll("[data-community]")].map((e) => e.dataset.community)');
  if (!listed.includes(community)) throw new Error(`the directory listed ${JSON.stringify(listed)}`);
  await window.run(`[...document.querySelectorAll("[data-community]")].find((e) => e.dataset.community === ${JSON.stringify(community)}).querySelector("button").click()`);
  await window.until('the community open', serverOpen(COMMUNITY));
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');

  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector("[data-create=server] [data-open-join], .zorv-dialog [data-open-join]")');
  await window.click('.zorv-dialog [data-open-join]');
  await window.until('the join dialog', 'return !!document.querySelector("[data-join-dialog] input[name=link]")');
  await window.type('[data-join-dialog] input[name=link]', `here you go: ${link}`);
  const card = await window.until('what the link leads to', `const card = document.querySelector("[data-join-card]"); return card?.dataset.joinCard === ${JSON.stringify(space)} && card.textContent;`);
  if (!card.includes(SERVER)) throw new Error(`the card shows ${card}`);
  await window.click('[data-join-submit]');
  await window.until("alice's server open", serverOpen(SERVER));
  await window.until('the join dialog closed', 'return !document.querySelector("[data-join-dialog]")');


  // An invitation waits in its bar until erin accepts it.
  const second = (await alice.call('POST', '/createRoom', { name: 'Second Guild', creation_content: { type: 'm.space' } })).room_id;
  await alice.call('POST', `/rooms/${encodeURIComponent(second)}/invite`, { user_id: '@erin:localhost' });
  await window.until('the invitation bar', `return [...document.querySelectorAll("[data-invite-banner]")].some((b) => b.dataset.inviteBanner === ${JSON.stringify(second)})`);
  await window.click('[data-invite-banner] [data-invite-accept]');
  await window.until('the bar gone', 'return !document.querySelector("[data-invite-banner]")');
  const member = await alice.call('GET', `/rooms/${encodeURIComponent(second)}/state/m.room.member/${encodeURIComponent('@erin:localhost')}`);
  if (member.membership !== 'join') throw new Error(`erin's membership is ${JSON.stringify(member)}`);
});
