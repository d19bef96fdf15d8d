// Pinning chats to the top and archiving them, as the chat view's actions do it.
import { backend } from '../bridge/backend';
import { readJson, writeLocal } from '../stores/storage';

export const MAX_PINNED_CHATS = 8;
const ARCHIVED_AT = 'brelk.archivedAt';

/** The order of a new pin: 0.1 plus 0.1 per chat already pinned, at most 0.999; null once eight are pinned. */
export function nextFavouriteOrder(favs: string[]): number | null {
  if (favs.length >= MAX_PINNED_CHATS) return null;
  return Math.min(0.1 + 0.1 * favs.length, 0.999);
}

/** Pins the chat to the top; false when eight chats are pinned already. */
export async function pinChat(roomId: string, favs: string[]): Promise<boolean> {
  const order = nextFavouriteOrder(favs.filter((f) => f !== roomId));
  if (order === null) return false;
  await backend.setFavourite(roomId, true, order);
  return true;
}

export const unpinChat = (roomId: string) => backend.setFavourite(roomId, false, null);

/** Archives the chat, unpinning it first, and notes when, so a new message can bring it back. */
export async function archiveChat(roomId: string, favs: string[], now: number = Date.now()): Promise<void> {
  if (favs.includes(roomId)) await unpinChat(roomId);
  const at = readJson<Record<string, number>>(ARCHIVED_AT, {});
  writeLocal(ARCHIVED_AT, JSON.stringify({ ...at, [roomId]: now }));
  await backend.setArchived(roomId, true);
}

export const unarchiveChat = (roomId: string) => backend.setArchived(roomId, false);
