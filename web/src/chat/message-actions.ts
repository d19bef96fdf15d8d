// What a message offers, once: the hover toolbar and the message's context menu show the same actions.
import { tr } from '../lib/lang.svelte';
import type { MenuItem } from '../menu/menu';
import type { ChatMessage } from './timeline';

export interface MessageAction {
  id: string;
  label: string;
  run: () => void;
  danger?: boolean;
}

export interface MessageHandlers {
  own: boolean;
  /** The user's level reaches the room's redaction level: others' messages can be deleted too. */
  mayDeleteOthers?: boolean;
  pinned: boolean;
  onReply: () => void;
  onThread?: () => void;
  onPin?: (on: boolean) => void;
  onForward?: () => void;
  onDownload?: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onReadBy?: () => void;
  onMarkUnread: () => void;
  onReport?: () => void;
}

/** The actions in toolbar order; only those the message and the user's rights allow. */
export function messageActions(m: ChatMessage, h: MessageHandlers): MessageAction[] {
  const actions: MessageAction[] = [{ id: 'reply', label: tr('Ответить', 'Reply'), run: h.onReply }];
  if (h.onThread && m.id.startsWith('$')) actions.push({ id: 'thread', label: tr('В тред', 'Reply in thread'), run: h.onThread });
  if (h.onPin) {
    const pin = h.onPin;
    actions.push(
      h.pinned
        ? { id: 'unpin', label: tr('Открепить', 'Unpin'), run: () => pin(false) }
        : { id: 'pin', label: tr('Закрепить', 'Pin'), run: () => pin(true) },
    );
  }
  if (h.onForward) actions.push({ id: 'forward', label: tr('Переслать', 'Forward'), run: h.onForward });
  if (m.file && h.onDownload) actions.push({ id: 'download', label: tr('Скачать', 'Download'), run: h.onDownload });
  if (h.own) {
    actions.push({ id: 'edit', label: tr('Изменить', 'Edit'), run: h.onEdit });
    actions.push({ id: 'delete', label: tr('Удалить', 'Delete'), run: h.onDelete, danger: true });
    if (h.onReadBy) actions.push({ id: 'read-by', label: tr('Кто прочитал', 'Read by'), run: h.onReadBy });
  } else {
    actions.push({ id: 'unread', label: tr('Не прочитано', 'Mark unread'), run: h.onMarkUnread });
    if (h.mayDeleteOthers) actions.push({ id: 'delete', label: tr('Удалить', 'Delete'), run: h.onDelete, danger: true });
    if (h.onReport) actions.push({ id: 'report', label: tr('Пожаловаться', 'Report'), run: h.onReport, danger: true });
  }
  return actions;
}

/** The context menu: the same actions, with copying the text after replying when there is text. */
export function messageMenuItems(m: ChatMessage, actions: readonly MessageAction[], copy: (text: string) => void): MenuItem[] {
  const items: MenuItem[] = actions.map((a) => ({ label: a.label, danger: a.danger, run: a.run }));
  if (m.text && !m.file) items.splice(1, 0, { label: tr('Копировать текст', 'Copy text'), run: () => copy(m.text) });
  return items;
}

/** The menu's quick reactions: the defaults, the ones the message already carries first. */
export function quickReactions(m: ChatMessage): string[] {
  const defaults = ['👍', '❤️', '😂', '😮', '😢', '🔥'];
  const present = (m.reactions ?? []).map((r) => r.emoji);
  return [...new Set([...present, ...defaults])].slice(0, 6);
}
