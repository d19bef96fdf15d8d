// What the page tells the back end: the room on screen and what has been read.
import { backend } from '../bridge/backend';
import type { Snapshot } from '../stores/snapshot';
import type { Scene } from '../stores/state.svelte';

export function openRoomOf(s: { scene: Scene; snap: Snapshot | null; serverId: string | null; channelId: string; dmId: string; chatOpen: boolean }): string | null {
  if (s.scene === 'dm') return s.dmId;
  if (s.scene !== 'channels' || !s.chatOpen || !s.snap || s.serverId === null) return null;
  const ch = (s.snap.channels?.[s.serverId] ?? []).find((c) => c.id === s.channelId);
  return ch?.kind === 'text' ? ch.id : null;
}

export function lastMessageId(snap: Snapshot | null, room: string | null): string {
  if (!snap || !room) return '';
  const list = snap.messages?.[room];
  return Array.isArray(list) && list.length ? String(list[list.length - 1]?.id ?? '') : '';
}

/** Sends `view` when the room or focus changes and `read` when the room or its last message changes while focused. */
export class Reporter {
  private viewKey = '';
  private readKey = '';

  update(room: string | null, focused: boolean, last: string, receipts: boolean): void {
    const viewKey = `${room}|${focused}`;
    if (viewKey !== this.viewKey) {
      this.viewKey = viewKey;
      backend.view(room, focused).catch(() => {});
    }
    const readKey = room ? `${room}|${last}` : '';
    if (!room) {
      this.readKey = '';
      return;
    }
    if (focused && readKey !== this.readKey) {
      this.readKey = readKey;
      backend.read(room, null, receipts).catch(() => {});
    }
  }
}
