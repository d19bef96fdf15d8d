// What the channel menu's management entries do: dialogs for renaming and deleting, and the access and
// forum changes sent straight away, each followed by a reload.
import { backend } from '../bridge/backend';
import type { ChannelView } from '../bridge/records';
import { appState } from '../stores/state.svelte';
import type { AccessChange, ChannelActions } from './channel-access';
import { changeAndReload } from './moderation-ui.svelte';

export function channelActions(serverId: string, channel: ChannelView): ChannelActions {
  const target = { serverId, channelId: channel.id, name: channel.name };
  return {
    rename: () => (appState.dialog = { kind: 'channelRename', ...target }),
    remove: () => (appState.dialog = { kind: 'channelDelete', ...target }),
    access: (change: AccessChange) => void changeAndReload(() => backend.channelAccess(serverId, channel.id, change)),
    forum: (on: boolean) => void changeAndReload(() => backend.channelForum(serverId, channel.id, on)),
  };
}
