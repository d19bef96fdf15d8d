// The friend actions of the page: one helper runs each with its busy key and toasts, and the
// actions that every view shares (message a user, send, accept, decline and cancel requests).
import { services } from '../app/services';
import { backend } from '../bridge/backend';
import { backendExtras } from '../bridge/extras';
import { tr } from '../lib/lang.svelte';
import { closeMenu } from '../menu/menu';
import { appState, panelState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import {
  addedToastText, contactGate, dmWith, displayText, friendsErrorText, friendsOf, friendStatus, nameOf, type IncomingEntry,
} from './friends';

export const SUCCESS_TTL = 2500;
export const ERROR_TTL = 6000;
export const GATE_TTL = 4000;

export const isBusy = (key: string): boolean => panelState.busy !== '' && panelState.busy === key;
export const anyBusy = (): boolean => panelState.busy !== '';

const reload = () => appState.reload();

/**
 * Runs one action under its busy key: on success the snapshot is reloaded and the success toast
 * shown; on failure the friends error text is toasted. Resolves to the work's answer, or null.
 */
export async function runAction<T>(
  key: string,
  work: () => Promise<T>,
  opts: { success?: string | ((answer: T) => string); ttl?: number; errorTtl?: number } = {},
): Promise<{ ok: true; value: T } | { ok: false }> {
  panelState.busy = key;
  try {
    const value = await work();
    await reload();
    const success = typeof opts.success === 'function' ? opts.success(value) : opts.success;
    if (success) showToast('ok', success, { ttl: opts.ttl ?? SUCCESS_TTL });
    return { ok: true, value };
  } catch (e) {
    showToast('error', friendsErrorText(e), { ttl: opts.errorTtl ?? ERROR_TTL, details: displayText(e) });
    return { ok: false };
  } finally {
    panelState.busy = '';
  }
}

/** Applies the contact gate; false (after its toast) when the user may not be reached yet. */
export function passesGate(userId: string): boolean {
  const stop = contactGate(appState.snap, userId);
  if (stop) showToast('info', stop, { ttl: GATE_TTL });
  return stop === null;
}

/** The user's direct room, opened with `brelk_dm_open` when there is none yet; null on failure. */
export async function directRoomOf(userId: string): Promise<string | null> {
  const have = dmWith(appState.snap, userId);
  if (have) return have.roomId;
  const done = await runAction('dm:' + userId, () => backend.people.dmOpen(userId));
  return done.ok && done.value ? done.value : null;
}

export function closePopups(): void {
  panelState.profile = null;
  closeMenu();
}

export async function messageUser(userId: string): Promise<void> {
  closePopups();
  if (!passesGate(userId)) return;
  const roomId = await directRoomOf(userId);
  if (roomId) services.openConversation(roomId);
}

/** A friend request from a menu, the user card or the profile panel. */
export function sendFriendRequest(userId: string): Promise<unknown> {
  const name = nameOf(appState.snap, userId);
  return runAction('add:' + userId, () => backend.people.friendAdd(userId), {
    success: tr('Заявка отправлена: ', 'Friend request sent to ') + name,
  });
}

/**
 * A friend request from the add box: resolves to the text shown under the field on failure, or
 * null after the toast that names the resolved user.
 */
export async function requestFromBox(typed: string): Promise<string | null> {
  const who = typed.trim();
  if (!who || anyBusy()) return null;
  const before = friendsOf(appState.snap);
  panelState.busy = 'add';
  try {
    const { userId } = await backend.people.friendAdd(who);
    await reload();
    const was = {
      friend: before.friends.some((f) => f.userId === userId),
      incoming: before.incoming.some((f) => f.userId === userId),
    };
    showToast('ok', addedToastText(was, nameOf(appState.snap, userId)), { ttl: 3500 });
    panelState.friendsTab = 'pending';
    return null;
  } catch (e) {
    return friendsErrorText(e);
  } finally {
    panelState.busy = '';
  }
}

export async function acceptEntry(entry: IncomingEntry): Promise<void> {
  const done = await runAction('acc:' + entry.roomId, () => backend.people.friendAccept(entry.roomId));
  if (!done.ok) return;
  if (entry.group) services.openConversation(entry.roomId);
  else if (entry.chat === true) await messageUser(entry.userId);
}

export const declineEntry = (roomId: string) => runAction('dec:' + roomId, () => backend.people.friendDecline(roomId));
export const cancelRequest = (roomId: string) => runAction('can:' + roomId, () => backend.people.friendCancel(roomId));

/** The incoming or outgoing entry of a user, for the friend buttons. */
export function entryOf(userId: string): { incoming?: IncomingEntry; outgoingRoom?: string } {
  const f = friendsOf(appState.snap);
  return {
    incoming: f.incoming.find((e) => e.userId === userId && e.chat !== true),
    outgoingRoom: f.outgoing.find((e) => e.userId === userId)?.roomId,
  };
}

/** What the friend button of a status does. */
export async function friendButtonAction(userId: string): Promise<void> {
  const status = friendStatus(appState.snap, userId);
  const { incoming, outgoingRoom } = entryOf(userId);
  if (status === 'none') await sendFriendRequest(userId);
  else if (status === 'outgoing' && outgoingRoom) await cancelRequest(outgoingRoom);
  else if (status === 'incoming' && incoming) await acceptEntry(incoming);
}

/** Removes a friend (confirmed); throws for the dialog to show. */
export async function removeFriendConfirmed(userId: string): Promise<void> {
  panelState.busy = 'rm:' + userId;
  try {
    await backend.people.friendRemove(userId);
    await reload();
    showToast('ok', tr('Удалён из друзей', 'Removed from friends'), { ttl: SUCCESS_TTL });
  } finally {
    panelState.busy = '';
  }
}

/** Blocks a user (confirmed), ending a friendship too; throws for the dialog to show. */
export async function blockConfirmed(userId: string): Promise<void> {
  const name = nameOf(appState.snap, userId);
  const friend = friendStatus(appState.snap, userId) === 'friend';
  panelState.busy = 'block';
  try {
    await backendExtras.ignore(userId);
    if (friend) await backend.people.friendRemove(userId).catch(() => {});
    await reload();
    showToast(
      'ok',
      tr(`${name} заблокирован(а). Снять — Настройки → Конфиденциальность`, `${name} is blocked. Undo in Settings → Privacy`),
      { ttl: SUCCESS_TTL },
    );
  } finally {
    panelState.busy = '';
  }
}
