import { appState, NO_CHANNEL, NO_SERVER, panelState, viewState, type Scene } from './state.svelte';
import { screenStreams, type ChannelView } from './snapshot';
import { askVoiceChatHistory } from '../voice/voice-chat';
import { bareRoomId } from '../servers/moderation';

/** The channel a server opens on: the first text channel where everyone may read and post, else the first text channel. */
export function firstChannelToOpen(channels: readonly ChannelView[]): ChannelView | null {
  const text = channels.filter((c) => c.kind === 'text');
  return text.find((c) => !c.readOnly && !c.private) ?? text[0] ?? null;
}

/** Selects a server the way opening it from the rail does. */
export function openServer(serverId: string): void {
  const channels = appState.snap?.channels?.[serverId] ?? [];
  appState.serverId = serverId;
  const keep = channels.some((c) => c.kind === 'text' && c.id === appState.channelId);
  if (!keep) appState.channelId = firstChannelToOpen(channels)?.id ?? '';
  panelState.voiceChatView = null;
  appState.scene = 'channels';
}

/** After the user left or deleted a server: the first other server, else the friends page. */
export function showAnotherServer(goneId: string): void {
  const next = (appState.snap?.servers ?? []).find((s) => s.id !== goneId && s.id !== 'other');
  if (next) {
    openServer(next.id);
    return;
  }
  appState.serverId = NO_SERVER;
  appState.channelId = NO_CHANNEL;
  appState.scene = 'friends';
}

/** Opens a voice channel's chat: beside the stage when it is the call's channel, else as the page. */
export function openVoiceChat(channelId: string): void {
  viewState.overview = false;
  if (appState.snap?.voice?.channelId === channelId) {
    panelState.voiceChat = true;
    appState.scene = screenStreams(appState.snap.voice) > 0 ? 'screen' : 'voice';
    return;
  }
  appState.channelId = channelId;
  panelState.voiceChatView = channelId;
  appState.scene = 'channels';
  askVoiceChatHistory(bareRoomId(channelId));
}

function openTextChannel(serverId: string, channelId: string): void {
  appState.serverId = serverId;
  appState.channelId = channelId;
  appState.chatOpen = true;
  panelState.voiceChatView = null;
  appState.scene = 'channels';
}

function findChannel(roomId: string): { serverId: string; channel: ChannelView } | null {
  const snap = appState.snap;
  if (!snap) return null;
  for (const server of snap.servers ?? []) {
    const channel = (snap.channels?.[server.id] ?? []).find(
      (c) => c.id === roomId || c.id === 'voice:' + roomId,
    );
    if (channel) return { serverId: server.id, channel };
  }
  return null;
}

/** Moves the interface to the place of a room id; false when the snapshot does not know it. */
export function openRoom(roomId: string): boolean {
  const snap = appState.snap;
  if (!snap) return false;
  if ((snap.servers ?? []).some((s) => s.id === roomId)) {
    openServer(roomId);
    return true;
  }
  const conversation =
    (snap.dms ?? []).some((d) => d.roomId === roomId) || (snap.groups ?? []).some((g) => g.roomId === roomId);
  if (conversation) {
    appState.serverId = null;
    appState.dmId = roomId;
    appState.scene = 'dm';
    return true;
  }
  const found = findChannel(roomId);
  if (!found) return false;
  const { serverId, channel } = found;
  if (channel.kind === 'text') {
    openTextChannel(serverId, channel.id);
  } else if (snap.voice && snap.voice.channelId === channel.id) {
    appState.serverId = serverId;
    appState.channelId = channel.id;
    appState.scene = screenStreams(snap.voice) > 0 ? 'screen' : 'voice';
  } else {
    openServer(serverId);
  }
  return true;
}

/** The "Open" action of mention toasts. */
export function openNoticeRoom(roomId: string): void {
  const snap = appState.snap;
  if (!snap) return;
  for (const server of snap.servers ?? []) {
    if ((snap.channels?.[server.id] ?? []).some((c) => c.id === roomId)) {
      openTextChannel(server.id, roomId);
      return;
    }
  }
  if ((snap.servers ?? []).some((s) => s.id === roomId)) {
    appState.serverId = roomId;
    appState.scene = 'channels';
  }
}

export function openSettingsPage(page?: string, extra: Record<string, string> = {}): void {
  // Moving between settings pages keeps where the settings were opened from.
  if (appState.scene !== 'settings') appState.back = appState.scene;
  appState.scene = 'settings';
  if (page && typeof location !== 'undefined' && typeof history !== 'undefined') {
    const url = new URL(location.href);
    url.search = new URLSearchParams({ page, ...extra }).toString();
    history.replaceState(history.state, '', url);
  }
}

/** Leaves the settings: back to the call when in one, else where the user came from. */
export function closeSettings(): void {
  const back: Scene = appState.back === 'settings' ? 'channels' : appState.back;
  appState.scene = appState.snap?.voice ? 'voice' : back;
  // The page and its parameters belong to this visit; the next one starts on its own.
  if (typeof location !== 'undefined' && typeof history !== 'undefined' && location.search !== '') {
    const url = new URL(location.href);
    url.search = '';
    history.replaceState(history.state, '', url);
  }
}
