// A channel's access as the page offers to change it, and what it means for posting in the channel.
import { tr } from '../lib/lang.svelte';
import type { ChannelView, ServerView } from '../bridge/records';
import type { MenuItem, MenuSubEntry } from '../menu/menu';
import { serverAllows } from './moderation';

const MODERATOR_LEVEL = 50;
const OWNER_LEVEL = 100;

/** One setting per change, as the back end takes it. */
export type AccessChange = { private: false } | { private: true; minLevel: number } | { readOnly: boolean };

export interface WhoSees {
  label: string;
  change: AccessChange;
  checked: boolean;
}

/** The level a private channel admits from: its `minLevel`, 50 when the record has none. */
const admittedFrom = (channel: ChannelView): number | null =>
  channel.private ? Number(channel.minLevel) || MODERATOR_LEVEL : null;

/** "Who can see the channel": everyone, moderators and up, or each custom role and up (lowest first). */
export function whoSeesChoices(server: ServerView, channel: ChannelView): WhoSees[] {
  const from = admittedFrom(channel);
  const choices: WhoSees[] = [
    { label: tr('Все участники сервера', 'Everyone on the server'), change: { private: false }, checked: from === null },
    {
      label: tr('Модераторы и владелец', 'Moderators and the owner'),
      change: { private: true, minLevel: MODERATOR_LEVEL },
      checked: from === MODERATOR_LEVEL,
    },
  ];
  const roles = (server.customRoles ?? [])
    .filter((r) => r.level > 0 && r.level < OWNER_LEVEL && r.level !== MODERATOR_LEVEL)
    .sort((a, b) => a.level - b.level);
  for (const role of roles) {
    choices.push({
      label: tr(`Роль «${role.name}» и выше`, `“${role.name}” role and above`),
      change: { private: true, minLevel: role.level },
      checked: from === role.level,
    });
  }
  return choices;
}

export interface ChannelActions {
  rename: () => void;
  remove: () => void;
  access: (change: AccessChange) => void;
  forum: (on: boolean) => void;
}

/** The entries that manage a channel, for those whose level lets them manage the server's channels. */
export function channelManageItems(server: ServerView | null | undefined, channel: ChannelView, act: ChannelActions): MenuItem[] {
  if (!serverAllows(server, 'channels') || !server) return [];
  const sees: MenuSubEntry[] = whoSeesChoices(server, channel).map((c) => ({
    label: c.label,
    checked: c.checked,
    run: () => {
      if (!c.checked) act.access(c.change);
    },
  }));
  const items: MenuItem[] = [
    { sep: true },
    { label: tr('Переименовать канал', 'Rename channel'), icon: 'rename', run: act.rename },
    { label: tr('Кто видит канал', 'Who can see the channel'), icon: 'lock', sub: sees },
  ];
  if (channel.kind === 'text') {
    items.push(
      { label: tr('Только чтение', 'Read-only'), checked: !!channel.readOnly, run: () => act.access({ readOnly: !channel.readOnly }) },
      { label: tr('Форум (темы с ветками)', 'Forum (topics with threads)'), checked: !!channel.forum, run: () => act.forum(!channel.forum) },
    );
  }
  items.push({ sep: true }, { label: tr('Удалить канал', 'Delete channel'), icon: 'trash', danger: true, run: act.remove });
  return items;
}

/** Whether the user may post in the channel; a record without the flag allows it. */
export const mayPost = (channel: ChannelView | null | undefined): boolean => channel?.canSend !== false;
