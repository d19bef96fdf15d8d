// The menus of the channel list's background and of a category's heading, for those who manage channels.
import { tr } from '../lib/lang.svelte';
import type { MenuItem } from '../menu/menu';
import type { Dialog } from '../stores/state.svelte';
import type { ServerView } from '../bridge/records';
import { serverAllows } from './moderation';

type Open = (dialog: Dialog) => void;

/** With a category, the new channel is made inside it. */
export function channelListItems(server: ServerView, open: Open, categoryId?: string): MenuItem[] {
  if (!serverAllows(server, 'channels')) return [];
  const channel = categoryId ? { categoryId } : {};
  return [
    { label: tr('Новый канал', 'New channel'), icon: 'plus', run: () => open({ kind: 'channel', serverId: server.id, ...channel }) },
    { label: tr('Новая категория', 'New category'), icon: 'folder', run: () => open({ kind: 'categoryCreate', serverId: server.id }) },
  ];
}

/** A heading's menu: a category of the server is renamed or deleted; any heading offers a new category. */
export function categoryItems(server: ServerView, key: string, title: string, open: Open): MenuItem[] {
  if (!serverAllows(server, 'channels')) return [];
  const own = (server.categories ?? []).some((c) => c.id === key);
  const target = { serverId: server.id, categoryId: key, name: title };
  return [
    ...(own
      ? ([
          { label: tr('Переименовать категорию', 'Rename category'), icon: 'rename', run: () => open({ kind: 'categoryRename', ...target }) },
          { label: tr('Удалить категорию', 'Delete category'), icon: 'trash', danger: true, run: () => open({ kind: 'categoryDelete', ...target }) },
          { sep: true },
        ] satisfies MenuItem[])
      : []),
    ...channelListItems(server, open, own ? key : undefined),
  ];
}
