// Two users become friends through their friends pages, as the call scenarios between friends start.

const present = (css) => `return !!document.querySelector(${JSON.stringify(css)})`;
const absent = (css) => `return !document.querySelector(${JSON.stringify(css)})`;

/** From a server to the direct-message scene: the home tile opens the friends page. */
export async function openFriends(window) {
  await window.click('.brelk-rail__home');
  await window.until('the conversation list', present('[data-conversation-list]'));
  await window.click('[data-conversation-list] [data-open-friends]');
  await window.until('the friends page', present('[data-view=friends]'));
}

/** `from` sends `to` (whose login is `login`) a friend request, which `to` accepts; both then list the
 * other among their friends, on their friends pages. */
export async function befriend(from, fromId, to, toId, login) {
  await openFriends(from);
  await from.click('[data-add-friend-open]');
  await from.type('[data-add-friend] input[name=who]', login);
  await from.click('[data-add-friend-send]');
  await from.until('the sent request', present(`[data-outgoing][data-user="${toId}"]`), 30_000);

  await to.click('.brelk-rail__home');
  await to.until('the conversation list', present('[data-conversation-list] [data-open-requests]'));
  await to.until('the request counted', present('[data-open-requests] [data-requests-count]'), 30_000);
  await to.click('[data-conversation-list] [data-open-requests]');
  await to.until('the request', present(`[data-incoming][data-user="${fromId}"] [data-accept]`), 30_000);
  await to.click(`[data-incoming][data-user="${fromId}"] [data-accept]`);
  await to.until('the request gone', absent(`[data-incoming][data-user="${fromId}"]`), 30_000);
  await to.click('[data-friends-tab-button=all]');
  await to.until('the new friend', present(`[data-friend="${fromId}"]`), 30_000);
  await from.click('[data-friends-tab-button=all]');
  await from.until('the new friend', present(`[data-friend="${toId}"]`), 30_000);
}
