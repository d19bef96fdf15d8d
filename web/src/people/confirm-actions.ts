// What each people confirmation does once confirmed. A failure of the friend ones throws, so the
// dialog can show it and stay open.
import { backend } from '../bridge/backend';
import { tr } from '../lib/lang.svelte';
import { appState, panelState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import { services } from '../app/services';
import { blockConfirmed, removeFriendConfirmed, runAction, SUCCESS_TTL } from './actions';
import { callGroup, callUser } from './call-actions';
import { nameOf } from './friends';
import type { PeopleConfirm } from './people-state.svelte';

export async function leaveGroup(roomId: string): Promise<void> {
  panelState.busy = 'gleave';
  try {
    await backend.people.groupLeave(roomId);
    await appState.reload();
    showToast('ok', tr('Вы вышли из группы', 'You left the group'), { ttl: SUCCESS_TTL });
    if (appState.scene === 'dm' && appState.dmId === roomId) services.openFriends();
  } finally {
    panelState.busy = '';
  }
}

export function removeMember(roomId: string, userId: string): Promise<unknown> {
  const name = nameOf(appState.snap, userId);
  return runAction('kick:' + userId, () => backend.people.kick(roomId, userId, null), {
    success: tr(`${name} удалён из группы`, `${name} removed`),
  });
}

/**
 * Runs a confirmed action. Resolves when the dialog may close; the friend and group actions throw
 * their failure for the dialog to show.
 */
export async function runConfirmed(c: PeopleConfirm): Promise<void> {
  switch (c.kind) {
    case 'unfriend':
      return removeFriendConfirmed(c.userId);
    case 'block':
      return blockConfirmed(c.userId);
    case 'leaveGroup':
      return leaveGroup(c.roomId);
    case 'switchCall':
      // The call is placed after the dialog closed.
      return;
    case 'removeMember':
      return;
  }
}

/** What follows the closing of a confirmed dialog. */
export function afterConfirmed(c: PeopleConfirm): void {
  if (c.kind === 'switchCall') {
    if ('userId' in c) void callUser(c.userId, { confirmed: true });
    else void callGroup(c.roomId, true);
  } else if (c.kind === 'removeMember') void removeMember(c.roomId, c.userId);
}
