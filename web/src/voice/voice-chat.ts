// The chat beside a call: the messages of the call's own room.
import { backend } from '../bridge/backend';
import type { Snapshot, VoiceView } from '../stores/snapshot';
import { bareRoomId, channelOfRoom } from '../servers/moderation';

/** The room whose messages the call's chat shows; none outside a call. */
export function voiceChatRoom(call: VoiceView | null | undefined): string | null {
  return call?.channelId ? bareRoomId(call.channelId) : null;
}

/** The name over the call's chat: the voice channel's, else none (a direct or group call). */
export function voiceChatName(snap: Snapshot | null | undefined, call: VoiceView | null | undefined): string | null {
  const room = voiceChatRoom(call);
  return room ? (channelOfRoom(snap, room)?.channel.name ?? null) : null;
}

const askedHistory = new Set<string>();

/** Asks the room's history once per page; a failure lets the next opening ask again. */
export function askVoiceChatHistory(room: string): void {
  if (askedHistory.has(room)) return;
  askedHistory.add(room);
  backend.history(room).catch(() => askedHistory.delete(room));
}

/** For tests: nothing asked yet. */
export function resetVoiceChatHistory(): void {
  askedHistory.clear();
}
