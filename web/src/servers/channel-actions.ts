// What the channel menu's management entries do: dialogs for renaming and deleting, and the access and
// forum changes sent straight away, each followed by a reload.
import { backend } from '../bridge/backend';
import type { ChannelView } from '../bridge/records';
import { errorText } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import type { AccessChange, ChannelActions } from './channel-access';
import { reloadAfterChange } from './moderation-ui.svelte';

async function changed(step: Promise<void>): Promise<void> {
  try {
    await step;
    await reloadAfterChange();
  } catch (e) {
    showToast('error', tr('Не получилось: ', 'Failed: ') + errorText(e));
  }
}

export function channelActions(serverId: string, channel: ChannelView): ChannelActions {
  const target = { serverId, channelId: channel.id, name: channel.name };
  return {
    rename: () => (appState.dialog = { kind: 'channelRename', ...target }),
    remove: () => (appState.dialog = { kind: 'channelDelete', ...target }),
    access: (change: AccessChange) => void changed(backend.channelAccess(serverId, channel.id, change)),
    forum: (on: boolean) => void changed(backend.channelForum(serverId, channel.id, on)),
  };
}
