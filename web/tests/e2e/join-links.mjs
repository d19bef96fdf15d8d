// A newcomer, erin, enters two community servers of alice's in the real window while no other program
// runs to invite her: one found in the directory, one through a join link to its voice channel pasted into
// the join dialog. Each server opens at once, and shortly after every channel she may enter is joined on
// its own (the private one stays closed), the link's voice channel with its call. A message with the link
// then shows that she is already there, and so does the join dialog.
// Usage (under dbus-run-session, with the test sound server):
//   node join-links.mjs <program> <homeserver double> <media-server double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const CALL_MEMBER = 'org.matrix.msc3401.call.member';
const b64url = (text) => Buffer.from(text, 'utf8').toString('base64url');

/** A new account on the double, through its registration's dummy stage. */
async function register(homeserver, user, password) {
  const post = (body) => fetch(`${homeserver}/_matrix/client/v3/register`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
  }).then((r) => r.json());
  const challenge = await post({ username: user, password });
  const done = await post({ username: user, password, auth: { type: 'm.login.dummy', session: challenge.session } });
  if (!done.user_id) throw new Error(`registration of ${user} failed: ${JSON.stringify(done)}`);
}

/** A community server of `owner`'s as community mode leaves it: everyone may join the space, its members
 * its open channels; `channels` are {name, voice, private}. */
async function community(owner, name, channels, { listed }) {
  const space = (await owner.call('POST', '/createRoom', {
    name, preset: 'public_chat', visibility: listed ? 'public' : 'private', creation_content: { type: 'm.space' },
  })).room_id;
  const ids = {};
  for (const channel of channels) {
    const rule = channel.private
      ? { join_rule: 'invite' }
      : { join_rule: 'restricted', allow: [{ type: 'm.room_membership', room_id: space }] };
    const id = (await owner.call('POST', '/createRoom', {
      name: channel.name,
      preset: 'private_chat',
      ...(channel.voice ? { creation_content: { type: 'org.zorv.brelk.voice' } } : {}),
      power_level_content_override: { events: { [CALL_MEMBER]: 0 } },
      initial_state: [
        { type: 'm.room.join_rules', state_key: '', content: rule },
        { type: 'm.space.parent', state_key: space, content: { via: ['localhost'] } },
        ...(channel.private ? [{ type: 'org.zorv.brelk.channel_access', state_key: '', content: { private: true } }] : []),
      ],
    })).room_id;
    await owner.call('PUT', `/rooms/${encodeURIComponent(space)}/state/m.space.child/${encodeURIComponent(id)}`, { via: ['localhost'] });
    ids[channel.name] = id;
  }
  return { space, ids };
}

const membership = async (matrix, room, user) => {
  try {
    return (await matrix.call('GET', `/rooms/${encodeURIComponent(room)}/state/m.room.member/${encodeURIComponent(user)}`)).membership;
  } catch {
    return 'none';
  }
};
const serverOpen = (name) =>
  `return document.querySelector("[data-server-channels] .brelk-channels__title")?.textContent === ${JSON.stringify(name)}`;
const channelsListed = (names) =>
  `const shown = [...document.querySelectorAll("[data-server-channels] [data-channel] .brelk-channels__name")].map((n) => n.textContent);
   return ${JSON.stringify(names)}.every((n) => shown.includes(n)) && shown;`;
const openServer = (id) => `document.querySelector(${JSON.stringify(`.brelk-rail [data-server="${id}"] .brelk-rail__tile`)}).click()`;

await runScenario('join-links', async (lab) => {
  const alice = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const circle = await community(alice, 'Reading circle', [{ name: 'pages' }], { listed: true });
  const harbor = await community(alice, 'Harbor', [
    { name: 'deck' }, { name: 'Engine room', voice: true }, { name: 'bridge', private: true },
  ], { listed: false });
  const engine = harbor.ids['Engine room'];
  const link = `https://join.zorv.org/brelk/join#2.~${b64url(harbor.space.slice(1))}.abcdef.${'k'.repeat(22)}.${b64url('Harbor')}..~${b64url(engine.slice(1))}`;
  const serverLink = `https://join.zorv.org/brelk/join#2.~${b64url(harbor.space.slice(1))}.abcdef.${'k'.repeat(22)}.${b64url('Harbor')}`;
  await register(lab.homeserver, 'erin', 'erin-password');
  const window = await lab.openSignedIn('erin', 'erin-password', '.brelk-rail__add');

  // From the directory.
  await window.clickText('Find a server');
  await window.until('the community listed', `return !!document.querySelector(${JSON.stringify(`[data-discover-dialog] [data-community="${circle.space}"]`)})`);
  await window.click(`[data-community="${circle.space}"] button`);
  await window.until('the community open', serverOpen('Reading circle'));
  await window.until('no dialog open', 'return !document.querySelector(".zorv-dialog")');

  // Through the link to Harbor's voice channel.
  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector(".zorv-dialog [data-open-join]")');
  await window.click('.zorv-dialog [data-open-join]');
  await window.until('the join dialog', 'return !!document.querySelector("[data-join-dialog] input[name=link]")');
  await window.type('[data-join-dialog] input[name=link]', link);
  const card = await window.until('what the link leads to', `const card = document.querySelector("[data-join-card]"); return card?.dataset.joinCard === ${JSON.stringify(harbor.space)} && card.textContent.replace(/\\s+/g, " ").trim();`);
  if (card !== 'Harbor Server invite · straight to a channel') throw new Error(`the card shows ${card}`);
  await window.click('[data-join-submit]');
  await window.until('Harbor open', serverOpen('Harbor'));
  await window.until('the join dialog closed', 'return !document.querySelector("[data-join-dialog]")');

  // Nobody invites erin into the channels: her program joins those she may enter, and the call starts.
  const shown = await window.until("Harbor's channels joined", channelsListed(['deck', 'Engine room']));
  if (shown.includes('bridge')) throw new Error(`the private channel shows: ${JSON.stringify(shown)}`);
  await window.until('the call in the link’s voice channel', 'return !!document.querySelector("[data-voice-bar]")');
  const erin = '@erin:localhost';
  const states = await Promise.all([harbor.ids.deck, engine, harbor.ids.bridge, circle.ids.pages].map((room) => membership(alice, room, erin)));
  if (JSON.stringify(states) !== JSON.stringify(['join', 'join', 'none', 'join'])) throw new Error(`erin's channel memberships: ${JSON.stringify(states)}`);
  await window.run(openServer(circle.space));
  await window.until("the circle's channel", channelsListed(['pages']));

  // The links again, in a message: erin is already there.
  await window.run(openServer(harbor.space));
  await window.until('Harbor open', serverOpen('Harbor'));
  await alice.send(harbor.ids.deck, { msgtype: 'm.text', body: `voice: ${link}` });
  await alice.send(harbor.ids.deck, { msgtype: 'm.text', body: `server: ${serverLink}` });
  const cards = await window.until('the already-here cards', `const b = [...document.querySelectorAll("[data-invite-card] [data-invite-card-open]")].map((e) => e.textContent.trim()); return b.length === 2 && b;`);
  if (JSON.stringify(cards) !== JSON.stringify(['You are in — open the channel', 'You are in — open'])) throw new Error(`the cards offer ${JSON.stringify(cards)}`);
  await window.click('.brelk-rail__add');
  await window.until('the server dialog', 'return !!document.querySelector(".zorv-dialog [data-open-join]")');
  await window.click('.zorv-dialog [data-open-join]');
  await window.until('the join dialog', 'return !!document.querySelector("[data-join-dialog] input[name=link]")');
  await window.type('[data-join-dialog] input[name=link]', serverLink);
  const known = await window.until('the already-here card', `const card = document.querySelector("[data-join-card][data-join-mine]"); return card && card.textContent.replace(/\\s+/g, " ").trim();`);
  if (known !== '✓ Harbor You are already on this server') throw new Error(`the dialog shows ${known}`);
  const submit = await window.run('return document.querySelector("[data-join-submit]").textContent.trim()');
  if (submit !== 'Open') throw new Error(`the dialog's button reads ${submit}`);
  await window.click('[data-join-submit]');
  await window.until('the join dialog closed', 'return !document.querySelector("[data-join-dialog]")');
}, { media: true });
