// The menus of the direct-message list's rows and the friend part of the user menu.
import { services } from '../app/services';
import { backend } from '../bridge/backend';
import { tr } from '../lib/lang.svelte';
import type { MenuItem } from '../menu/menu';
import { archiveChat, MAX_PINNED_CHATS, pinChat, unpinChat } from '../chat/room-marks';
import { confirmDialog } from '../stores/confirm.svelte';
import { appState, panelState } from '../stores/state.svelte';
import { readLocal, writeLocal } from '../stores/storage';
import { showToast } from '../stores/toasts';
import { callUser, inviteToVoice } from './call-actions';
import { contactGate, displayText, friendStatus, voiceChannelOf } from './friends';
import { acceptEntry, cancelRequest, entryOf, messageUser, sendFriendRequest } from './actions';
import { openGroupDialog, peopleState } from './people-state.svelte';
import { parseArchivedAt } from './side-list';

const ARCHIVED_AT = 'brelk.archivedAt';

const failed = (e: unknown) => showToast('error', displayText(e));

export async function unarchiveRoom(roomId: string): Promise<void> {
  await backend.setArchived(roomId, false);
  const at = parseArchivedAt(readLocal(ARCHIVED_AT));
  delete at[roomId];
  writeLocal(ARCHIVED_AT, JSON.stringify(at));
}

async function togglePin(roomId: string, pinned: boolean, favs: string[]): Promise<void> {
  if (pinned) return unpinChat(roomId);
  if (!(await pinChat(roomId, favs))) {
    showToast('info', tr(`Закрепить можно до ${MAX_PINNED_CHATS} чатов`, `You can pin up to ${MAX_PINNED_CHATS} chats`), { ttl: 3000 });
  }
}

async function clearHistory(roomId: string): Promise<void> {
  const yes = await confirmDialog({
    title: ['Очистить историю?', 'Clear history?'],
    message: [
      'Сообщения пропадут только у вас — у собеседников останутся. Отменить нельзя.',
      'Messages disappear only for you — others keep them. This can’t be undone.',
    ],
    accept: ['Очистить', 'Clear'],
    danger: true,
  });
  if (!yes) return;
  await backend.clearHistory(roomId);
  await backend.msgs.markRead(roomId);
  showToast('ok', tr('История очищена', 'History cleared'), { ttl: 2500 });
}

const guarded = (work: () => Promise<unknown>) => () => void work().catch(failed);

/** Mark read, pin, archive and clear history of a conversation. */
export function roomMenuItems(roomId: string, unread: boolean): MenuItem[] {
  const snap = appState.snap;
  const favs = snap?.favs ?? [];
  const pinned = favs.includes(roomId);
  const archived = (snap?.archived ?? []).includes(roomId);
  const items: MenuItem[] = [];
  if (unread) items.push({ label: tr('Отметить прочитанным', 'Mark as read'), icon: 'check', run: guarded(() => backend.msgs.markRead(roomId)) });
  if (!archived) {
    items.push({
      label: pinned ? tr('Открепить', 'Unpin') : tr('Закрепить в списке', 'Pin to top'),
      icon: 'pin',
      run: guarded(() => togglePin(roomId, pinned, favs)),
    });
  }
  items.push({
    label: archived ? tr('Вернуть из архива', 'Unarchive') : tr('В архив', 'Archive'),
    icon: 'box',
    run: guarded(async () => {
      if (archived) {
        await unarchiveRoom(roomId);
        showToast('ok', tr('Чат снова в списке', 'Chat is back in the list'), { ttl: 3000 });
      } else {
        await archiveChat(roomId, favs);
        showToast('ok', tr('Чат в архиве — вернётся сам, когда придёт новое сообщение', 'Chat archived — it comes back when a new message arrives'), { ttl: 3000 });
      }
    }),
  });
  items.push({ sep: true });
  items.push({ label: tr('Очистить историю', 'Clear history'), icon: 'trash', danger: true, run: guarded(() => clearHistory(roomId)) });
  return items;
}

/** A group row's menu: open, add friends, the room menu and leave. */
export function groupMenuItems(roomId: string, unread: boolean): MenuItem[] {
  return [
    { label: tr('Открыть', 'Open'), run: () => services.openConversation(roomId) },
    { label: tr('Добавить друзей', 'Add friends'), icon: 'plus', run: () => openGroupDialog(roomId) },
    { sep: true },
    ...roomMenuItems(roomId, unread),
    { sep: true },
    { label: tr('Выйти из группы', 'Leave group'), icon: 'logout', danger: true, run: () => (peopleState.confirm = { kind: 'leaveGroup', roomId }) },
  ];
}

/** The friend part of the user menu: for one's own user only the profile card and the id. */
export function friendMenuItems(userId: string): MenuItem[] {
  const snap = appState.snap;
  if (!snap) return [];
  if (userId === snap.me) {
    return [
      { label: tr('Профиль', 'Profile'), icon: 'user', run: () => (panelState.profile = { userId }) },
      { label: tr('Скопировать ID', 'Copy user ID'), icon: 'copy', run: () => void navigator.clipboard?.writeText(userId) },
    ];
  }
  const status = friendStatus(snap, userId);
  const items: MenuItem[] = [];
  if (contactGate(snap, userId) === null) {
    items.push({ label: tr('Написать', 'Message'), icon: 'chat', run: () => void messageUser(userId) });
    items.push({ label: tr('Позвонить', 'Call'), icon: 'call', run: () => void callUser(userId) });
    const mine = voiceChannelOf(snap, snap.me);
    if (mine && !mine.users.includes(userId)) {
      items.push({
        label: tr(`Позвать в канал «${mine.channelName}»`, `Invite to “${mine.channelName}”`),
        icon: 'mic',
        run: () => void inviteToVoice(userId, { id: mine.channelId, name: mine.channelName }),
      });
    }
  }
  const { incoming, outgoingRoom } = entryOf(userId);
  if (status === 'none') items.push({ label: tr('Добавить в друзья', 'Add friend'), icon: 'plus', run: () => void sendFriendRequest(userId) });
  if (status === 'incoming' && incoming) items.push({ label: tr('Принять заявку', 'Accept request'), icon: 'check', run: () => void acceptEntry(incoming) });
  if (status === 'outgoing' && outgoingRoom) items.push({ label: tr('Отменить заявку', 'Cancel request'), icon: 'close', run: () => void cancelRequest(outgoingRoom) });
  items.push({ sep: true });
  items.push({ label: tr('Скопировать ID', 'Copy user ID'), icon: 'copy', run: () => void navigator.clipboard?.writeText(userId) });
  if (status === 'friend') {
    items.push({ label: tr('Удалить из друзей', 'Remove friend'), danger: true, run: () => (peopleState.confirm = { kind: 'unfriend', userId }) });
  }
  items.push({ label: tr('Заблокировать', 'Block'), danger: true, run: () => (peopleState.confirm = { kind: 'block', userId }) });
  return items;
}

/** Rooms outside every server (the pseudo servers "other" and "loose") can be left from their menu. */
export const LOOSE_SERVERS = ['other', 'loose'];

export function looseRoomItems(roomId: string): MenuItem[] {
  return [
    {
      label: tr('Покинуть комнату', 'Leave room'),
      icon: 'logout',
      danger: true,
      run: () => void backend.people.groupLeave(roomId).then(() => appState.reload(), () => {}).catch(() => {}),
    },
  ];
}
