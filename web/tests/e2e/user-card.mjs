// bob makes a group with alice and carol; alice accepts it from her requests, opens carol's card from the
// group's member list, where the game carol's presence names is her status, and sends her a friend
// request with "Add", which then waits as "Pending".
// Usage (under dbus-run-session): node user-card.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const ALICE = '@alice:localhost';
const BOB = '@bob:localhost';
const CAROL = '@carol:localhost';
const q = (css) => JSON.stringify(css);
const present = (css) => `return !!document.querySelector(${q(css)})`;

await runScenario('user-card', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo');
  // Wide enough for the conversation's profile panel beside it.
  await window.call('POST', '/window/rect', { width: 1600, height: 1000 });
  await lab.reloadPage(window, '', '?lang=en');
  await window.until('alice signed in again', present('.brelk-rail [data-server]'));

  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  const carol = await Matrix.signIn(lab.homeserver, 'carol', 'demo');
  const { room_id: group } = await bob.call('POST', '/createRoom', {
    preset: 'private_chat',
    name: 'Trip',
    invite: [ALICE, CAROL],
    creation_content: { 'org.zorv.brelk.dm': 'group' },
    initial_state: [{ type: 'org.zorv.brelk.dm', state_key: '', content: { kind: 'group' } }],
  });
  await carol.call('POST', `/join/${encodeURIComponent(group)}`, {});
  await carol.call('PUT', `/presence/${encodeURIComponent(CAROL)}/status`, { presence: 'online', status_msg: 'Playing chess' });

  // The group's invitation waits among alice's requests; accepting it opens the group.
  await window.click('.brelk-rail__home');
  await window.until('alice’s conversation list', present('[data-conversation-list] [data-open-requests]'));
  await window.click('[data-conversation-list] [data-open-requests]');
  await window.until('the group’s invitation', present(`[data-incoming][data-user="${BOB}"] [data-accept]`));
  await window.click(`[data-incoming][data-user="${BOB}"] [data-accept]`);
  await window.until('the group among the conversations', present(`[data-conversation="${group}"]`));
  await window.click(`[data-conversation="${group}"]`);
  await window.until('carol in the group’s members', present(`[data-group-panel] [data-group-member="${CAROL}"] button`));
  await window.click(`[data-group-panel] [data-group-member="${CAROL}"] button`);
  await window.until('carol’s card', present(`[data-user-card="${CAROL}"] [data-friend-button=none]`));
  await window.until(
    'what carol is doing on her card',
    `return document.querySelector('[data-user-card="${CAROL}"] .brelk-card__status')?.textContent === 'Playing chess'`,
  );
  await window.click(`[data-user-card="${CAROL}"] [data-friend-button=none]`);
  await window.until('the request pending on the card', present(`[data-user-card="${CAROL}"] [data-friend-button=outgoing]`));
  await window.until(
    'the card waiting for the answer',
    `return [...document.querySelectorAll('[data-user-card] button')].some((b) => b.disabled && b.textContent.trim() === 'Request sent')`,
  );
});
