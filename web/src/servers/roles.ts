// Roles as the page knows them: the three built-in ones and the server's own, each a name for a level.
// Every edit rebuilds the whole custom list and sends it; these functions build that list or say why not.
import { tr } from '../lib/lang.svelte';
import type { ServerView, SpaceRole } from '../bridge/records';
import { levelOf, memberIdsOf } from './moderation';

export type { SpaceRole };

export interface Role extends SpaceRole {
  builtin: boolean;
}

export type BuiltinClass = 'owner' | 'mod' | 'member';

export const ROLE_COLOURS = ['#E06C75', '#E5A04C', '#E5C07B', '#7BD88F', '#4FB6C9', '#5C9DFF', '#A78BFA', '#F472B6'] as const;
export const NEW_ROLE_COLOUR = '#5C9DFF';
export const ROLE_NAME_MAX = 32;
/** The readers keep 30 custom roles: a 31st would be stored, never shown, and dropped by the next edit. */
export const MAX_CUSTOM_ROLES = 30;

const OWNER = 100;
const MOD = 50;
const BUILTIN_NAMES = ['владелец', 'модератор', 'участник', 'owner', 'moderator', 'member'];
const ABOVE_TRIES = [60, 70, 80, 90, 55, 65, 75, 85, 95];
const BELOW_TRIES = [40, 30, 20, 10, 45, 35, 25, 15, 5];

const builtin = (id: string, name: string, level: number): Role => ({ id, name, color: '', level, builtin: true });
const owner = () => builtin('owner', tr('Владелец', 'Owner'), OWNER);
const moderator = () => builtin('mod', tr('Модератор', 'Moderator'), MOD);
const member = () => builtin('member', tr('Участник', 'Member'), 0);

/** The server's custom roles as the snapshot lists them, unreadable entries left out. */
export function customRoles(server: ServerView | null | undefined): SpaceRole[] {
  return (server?.customRoles ?? []).flatMap((role) => {
    if (!role || typeof role.id !== 'string' || typeof role.name !== 'string' || typeof role.level !== 'number') return [];
    return [{ id: role.id, name: role.name, color: typeof role.color === 'string' ? role.color : '', level: role.level }];
  });
}

/** Owner, moderator, the custom roles and member, highest level first; equal levels keep that order. */
export function serverRoleList(server: ServerView | null | undefined): Role[] {
  const all = [owner(), moderator(), ...customRoles(server).map((r) => ({ ...r, builtin: false })), member()];
  return all.map((role, i) => ({ role, i })).sort((a, b) => b.role.level - a.role.level || a.i - b.i).map((x) => x.role);
}

/** The role a level falls into: the first role not above it; member below every role. */
export function roleOfLevel(server: ServerView | null | undefined, level: number): Role {
  return serverRoleList(server).find((r) => r.level <= level) ?? member();
}

export const builtinClass = (level: number): BuiltinClass => (level >= OWNER ? 'owner' : level >= MOD ? 'mod' : 'member');

/** Roles the user may hand out: below the owner and below their own level. */
export function assignableRoles(server: ServerView | null | undefined): Role[] {
  const mine = typeof server?.myLevel === 'number' ? server.myLevel : 0;
  return serverRoleList(server).filter((r) => r.level < OWNER && r.level < mine);
}

/** A level no custom role uses yet, above or below the moderator; null when none is left. */
export function freeRoleLevel(roles: readonly SpaceRole[], above: boolean): number | null {
  const used = new Set(roles.map((r) => r.level));
  const tries = above ? ABOVE_TRIES : BELOW_TRIES;
  const first = tries.find((l) => !used.has(l));
  if (first !== undefined) return first;
  const [from, to] = above ? [51, 99] : [1, 49];
  for (let l = from; l <= to; l++) if (!used.has(l)) return l;
  return null;
}

/** How many members hold the role. */
export function roleMemberCount(server: ServerView | null | undefined, role: Role): number {
  return memberIdsOf(server).filter((id) => roleOfLevel(server, levelOf(server, id)).id === role.id).length;
}

export const membersText = (n: number): string => tr(`${n} чел.`, n === 1 ? `${n} person` : `${n} people`);

/** A member's name colour: the custom role at exactly their level; none without one. */
export function nameColour(server: ServerView | null | undefined, userId: string): string {
  const level = levelOf(server, userId);
  return customRoles(server).find((r) => r.level === level)?.color ?? '';
}

export type RoleEdit = { list: SpaceRole[] } | { error: string };

const taken = (name: string, roles: readonly SpaceRole[], except = ''): boolean => {
  const lower = name.toLowerCase();
  return BUILTIN_NAMES.includes(lower) || roles.some((r) => r.id !== except && r.name.trim().toLowerCase() === lower);
};
const takenError = (name: string) => tr(`Роль «${name}» уже есть`, `Role “${name}” already exists`);

/** Six random base-36 characters. */
export function newRoleId(random: () => number = Math.random): string {
  let id = '';
  for (let i = 0; i < 6; i++) id += Math.floor(random() * 36).toString(36);
  return id;
}

export function createRole(
  server: ServerView | null | undefined,
  typed: string,
  color: string,
  above: boolean,
  random: () => number = Math.random,
): RoleEdit {
  const roles = customRoles(server);
  const name = typed.trim();
  if (taken(name, roles)) return { error: takenError(name) };
  if (roles.length >= MAX_CUSTOM_ROLES)
    return { error: tr(`Больше ${MAX_CUSTOM_ROLES} ролей нельзя — удалите какую-нибудь`, `At most ${MAX_CUSTOM_ROLES} roles — delete one first`) };
  const level = freeRoleLevel(roles, above);
  if (level === null) return { error: tr('Слишком много ролей', 'Too many roles') };
  return { list: [...roles, { id: newRoleId(random), name, color, level }] };
}

/** The list with the role renamed; null when the name is empty or unchanged. */
export function renameRole(server: ServerView | null | undefined, id: string, typed: string): RoleEdit | null {
  const roles = customRoles(server);
  const name = typed.trim();
  const role = roles.find((r) => r.id === id);
  if (!role || !name || name === role.name) return null;
  if (taken(name, roles, id)) return { error: takenError(name) };
  return { list: roles.map((r) => (r.id === id ? { ...r, name } : r)) };
}

export function recolourRole(server: ServerView | null | undefined, id: string, color: string): RoleEdit | null {
  const roles = customRoles(server);
  const role = roles.find((r) => r.id === id);
  if (!role || role.color === color) return null;
  return { list: roles.map((r) => (r.id === id ? { ...r, color } : r)) };
}

export const deleteRole = (server: ServerView | null | undefined, id: string): SpaceRole[] =>
  customRoles(server).filter((r) => r.id !== id);

/** The toast of a role handed out from the role choices. */
export const roleToast = (name: string, role: Role): string => tr(`${name} — ${role.name}`, `${name} is now ${role.name}`);

/** The toast of the moderator shortcut. */
export const modToast = (name: string, level: number): string =>
  level >= MOD ? tr(`${name} — модератор`, `${name} is now a moderator`) : tr(`${name} — участник`, `${name} is now a member`);

/** A name colour as painted: as stored on the dark theme, darkened on the light one. */
export const nameColourCss = (colour: string, dark: boolean): string | undefined =>
  !colour ? undefined : dark ? colour : `color-mix(in oklab, ${colour} 62%, #000)`;
