// Where a join link leads once the user is on its server: the link's channel, else the server itself.
import { openServer } from '../stores/navigation';
import type { ChannelView } from '../stores/snapshot';
import { appState } from '../stores/state.svelte';
import { runVoiceJoin } from '../voice/join-flow.svelte';

/** The server's channel with that room id; a voice channel's id carries "voice:" in the snapshot. */
export function linkChannel(serverId: string, channelId: string | null | undefined): ChannelView | null {
  if (!channelId) return null;
  const channels = appState.snap?.channels?.[serverId] ?? [];
  return channels.find((c) => c.id === channelId || c.id === 'voice:' + channelId) ?? null;
}

/**
 * Selects the server with the link's channel: a text channel is shown; for a voice channel the first text
 * channel is shown and the call joined (a failed join shows where joins show it). Without a channel the
 * server opens on its first text channel.
 */
export function openJoinedPlace(serverId: string, channelId: string | null | undefined): void {
  openServer(serverId);
  const channel = linkChannel(serverId, channelId);
  if (channel?.kind === 'text') {
    appState.channelId = channel.id;
  } else if (channel?.kind === 'voice') {
    runVoiceJoin(channel.id).catch(() => {});
  }
}
