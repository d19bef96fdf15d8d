// Which tabs of a server's settings the user sees: each only to those whose level lets them use it.
import type { ServerView } from '../../stores/snapshot';
import { canManageAssets } from '../assets';
import { isRealServer, myLevelIn, OWNER_LEVEL, serverAllows } from '../moderation';
import type { SettingsTab } from '../moderation-ui.svelte';

export interface TabInfo {
  id: SettingsTab;
  icon: string;
  title: readonly [string, string];
}

const TABS: ReadonlyArray<TabInfo & { shown: (server: ServerView) => boolean }> = [
  {
    id: 'overview',
    icon: 'info',
    title: ['Обзор', 'Overview'],
    shown: (s) => serverAllows(s, 'name') || serverAllows(s, 'topic') || serverAllows(s, 'avatar') || myLevelIn(s) >= OWNER_LEVEL,
  },
  {
    id: 'members',
    icon: 'users',
    title: ['Участники', 'Members'],
    shown: (s) => serverAllows(s, 'kick') || serverAllows(s, 'ban') || myLevelIn(s) >= OWNER_LEVEL,
  },
  { id: 'invites', icon: 'link', title: ['Приглашения', 'Invites'], shown: (s) => serverAllows(s, 'links') || serverAllows(s, 'state') },
  { id: 'roles', icon: 'shield', title: ['Роли', 'Roles'], shown: (s) => myLevelIn(s) >= OWNER_LEVEL },
  { id: 'permissions', icon: 'lock', title: ['Права', 'Permissions'], shown: (s) => myLevelIn(s) >= OWNER_LEVEL },
  { id: 'audit', icon: 'clock', title: ['Журнал', 'Audit log'], shown: (s) => serverAllows(s, 'kick') },
  { id: 'assets', icon: 'image', title: ['Эмодзи и стикеры', 'Emoji & stickers'], shown: canManageAssets },
  { id: 'sounds', icon: 'music', title: ['Звуки', 'Sounds'], shown: canManageAssets },
];

export function settingsTabs(server: ServerView | null | undefined): TabInfo[] {
  if (!isRealServer(server)) return [];
  return TABS.filter((t) => t.shown(server)).map(({ id, icon, title }) => ({ id, icon, title }));
}

/** The asked-for tab when it is shown, else the first shown one. */
export function pickTab(tabs: readonly TabInfo[], wanted: SettingsTab | null): SettingsTab | null {
  return tabs.find((t) => t.id === wanted)?.id ?? tabs[0]?.id ?? null;
}
