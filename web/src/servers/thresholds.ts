// The permission grid: which role holds which right at the server's current thresholds, and the one
// threshold a click sends.
import { tr } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import { serverRoleList, type Role } from './roles';

export type PermissionKey = 'invite' | 'kick' | 'ban' | 'power' | 'redact' | 'pin' | 'channels' | 'mention' | 'voice';

export interface Permission {
  key: PermissionKey;
  label: readonly [string, string];
}

export const PERMISSIONS: readonly Permission[] = [
  { key: 'invite', label: ['Приглашать людей и делать ссылки', 'Invite people and create links'] },
  { key: 'kick', label: ['Выгонять участников', 'Kick members'] },
  { key: 'ban', label: ['Банить участников', 'Ban members'] },
  { key: 'power', label: ['Давать тайм-аут (и менять роли тех, кто ниже)', 'Time out members (and change roles of those below)'] },
  { key: 'redact', label: ['Удалять чужие сообщения', 'Delete others’ messages'] },
  { key: 'pin', label: ['Закреплять сообщения', 'Pin messages'] },
  { key: 'channels', label: ['Управлять каналами и категориями', 'Manage channels and categories'] },
  { key: 'mention', label: ['Упоминать @everyone', 'Mention @everyone'] },
  { key: 'voice', label: ['Заглушать в голосовых для всех', 'Mute members in voice'] },
];

const OWNER = 100;
const DEFAULT_THRESHOLD = 50;

export function thresholdOf(server: ServerView | null | undefined, key: PermissionKey): number {
  const value = server?.thresholds?.[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : DEFAULT_THRESHOLD;
}

export interface Cell {
  /** The owner's cells are a mark, not a choice. */
  fixed: boolean;
  checked: boolean;
  disabled: boolean;
  title: string;
}

export function gridCell(server: ServerView | null | undefined, role: Role, key: PermissionKey): Cell {
  if (role.level >= OWNER && role.builtin) return { fixed: true, checked: true, disabled: true, title: '' };
  const noPower = key === 'power' && role.level <= 0;
  return {
    fixed: false,
    checked: role.level >= thresholdOf(server, key),
    disabled: noPower,
    title: noPower ? tr('Участникам без роли это право дать нельзя', 'Can’t be given to members without a role') : '',
  };
}

/** The threshold a click on the role's cell sends: taking the right away moves it just above the role,
 * giving it moves it down to the role. Levels are never given to members without a role. */
export function toggledThreshold(server: ServerView | null | undefined, role: Role, key: PermissionKey): number {
  const has = role.level >= thresholdOf(server, key);
  let value = role.level;
  if (has) {
    const above = serverRoleList(server).filter((r) => r.level > role.level).map((r) => r.level);
    value = above.length ? Math.min(...above) : OWNER;
  }
  return key === 'power' ? Math.max(1, value) : value;
}
