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

// A link's channel the server did not list yet: a server just joined lists its channels as they are
// joined, which takes a while after the join itself.
let waiting: { serverId: string; channelId: string } | null = null;

function enter(channel: ChannelView): void {
  if (channel.kind === 'text') {
    appState.channelId = channel.id;
  } else if (channel.kind === 'voice') {
    runVoiceJoin(channel.id).catch(() => {});
  }
}

/**
 * Selects the server with the link's channel: a text channel is shown; for a voice channel the first text
 * channel is shown and the call joined (a failed join shows where joins show it). Without a channel the
 * server opens on its first text channel; a channel the server does not list yet is entered once it does.
 */
export function openJoinedPlace(serverId: string, channelId: string | null | undefined): void {
  waiting = null;
  openServer(serverId);
  const channel = linkChannel(serverId, channelId);
  if (channel) enter(channel);
  else if (channelId) waiting = { serverId, channelId };
}

/** After each snapshot update: enters the awaited channel once listed, while the user stays on its server. */
export function enterAwaitedChannel(): void {
  if (!waiting) return;
  if (appState.serverId !== waiting.serverId) {
    waiting = null;
    return;
  }
  const channel = linkChannel(waiting.serverId, waiting.channelId);
  if (!channel) return;
  waiting = null;
  enter(channel);
}
