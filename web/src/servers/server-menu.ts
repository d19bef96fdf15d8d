// The server's own menu entries of this part: inviting people, its settings for those who may manage
// any of them, and leaving it.
import { tr } from '../lib/lang.svelte';
import type { MenuItem } from '../menu/menu';
import type { Snapshot } from '../stores/snapshot';
import { isRealServer } from './moderation';
import { openServerSettings } from './moderation-ui.svelte';
import { settingsTabs } from './settings/tabs';

export function serverSettingsItems(snap: Snapshot | null, serverId: string, open = openServerSettings): MenuItem[] {
  const server = snap?.servers?.find((s) => s.id === serverId);
  if (settingsTabs(server).length === 0) return [];
  return [{ label: tr('Настройки сервера', 'Server settings'), icon: 'settings', run: () => open(serverId) }];
}

export function serverInviteItems(snap: Snapshot | null, serverId: string, open: (serverId: string) => void): MenuItem[] {
  const server = snap?.servers?.find((s) => s.id === serverId);
  if (!isRealServer(server)) return [];
  return [{ label: tr('Пригласить людей', 'Invite people'), icon: 'users', run: () => open(serverId) }];
}

/** Leaving, last and apart from the rest. */
export function serverLeaveItems(snap: Snapshot | null, serverId: string, open: (serverId: string) => void): MenuItem[] {
  const server = snap?.servers?.find((s) => s.id === serverId);
  if (!isRealServer(server)) return [];
  return [{ sep: true }, { label: tr('Покинуть сервер', 'Leave server'), icon: 'logout', danger: true, run: () => open(serverId) }];
}

/** A channel's menu entry that invites people straight into it. */
export function channelInviteItem(channel: { id: string; kind: string; name: string }, open: () => void): MenuItem {
  const label = channel.kind === 'voice'
    ? tr(`Пригласить в «${channel.name}»`, `Invite to “${channel.name}”`)
    : tr(`Пригласить в #${channel.name}`, `Invite to #${channel.name}`);
  return { label, icon: 'users', run: open };
}
