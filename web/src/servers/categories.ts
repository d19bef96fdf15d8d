// A server's categories as the page edits them: every change sends the whole list and the whole
// channel-to-category map, built from the snapshot.
import type { ChannelView, ServerCategory, ServerView } from '../bridge/records';
import { randomId } from '../kit/motion';
import { bareRoomId } from './moderation';

export const CATEGORY_NAME_MAX = 40;

export interface CategoryEdit {
  list: ServerCategory[];
  of: Record<string, string>;
}

/** The channels' categories as the snapshot shows them, keyed by room id. */
export function categoryMap(channels: readonly ChannelView[]): Record<string, string> {
  const of: Record<string, string> = {};
  for (const channel of channels) {
    if (typeof channel.categoryId === 'string') of[bareRoomId(channel.id)] = channel.categoryId;
  }
  return of;
}

const listOf = (server: ServerView): ServerCategory[] => (server.categories ?? []).map(({ id, name }) => ({ id, name }));

/** A new category at the end of the list; null for a blank name. */
export function createCategory(server: ServerView, channels: readonly ChannelView[], typed: string, id = randomId('c')): CategoryEdit | null {
  const name = typed.trim().slice(0, CATEGORY_NAME_MAX);
  if (!name) return null;
  return { list: [...listOf(server), { id, name }], of: categoryMap(channels) };
}

/** The category renamed; null for a blank or unchanged name. */
export function renameCategory(server: ServerView, channels: readonly ChannelView[], id: string, typed: string): CategoryEdit | null {
  const name = typed.trim().slice(0, CATEGORY_NAME_MAX);
  const list = listOf(server);
  const found = list.find((c) => c.id === id);
  if (!name || !found || found.name === name) return null;
  found.name = name;
  return { list, of: categoryMap(channels) };
}

/** The list without the category; its channels stand outside every category after it. */
export function deleteCategory(server: ServerView, channels: readonly ChannelView[], id: string): CategoryEdit {
  const of = categoryMap(channels);
  for (const [room, category] of Object.entries(of)) if (category === id) delete of[room];
  return { list: listOf(server).filter((c) => c.id !== id), of };
}

/** The categories with a channel just made put into one of them, before the snapshot lists the channel. */
export function placeNewChannel(server: ServerView, channels: readonly ChannelView[], channelId: string, categoryId: string): CategoryEdit {
  return { list: listOf(server), of: { ...categoryMap(channels), [bareRoomId(channelId)]: categoryId } };
}

/** The map after the channel joins the category (or leaves every category for null); null when it is there already. */
export function moveToCategory(channels: readonly ChannelView[], channelId: string, categoryId: string | null): Record<string, string> | null {
  const of = categoryMap(channels);
  const room = bareRoomId(channelId);
  if ((of[room] ?? null) === categoryId) return null;
  if (categoryId === null) delete of[room];
  else of[room] = categoryId;
  return of;
}
