// Role mentions: "@" and a role's tag (or a built-in role's word) mentions every member holding the role.
import type { ServerView } from '../bridge/records';
import { splitMentions } from '../chat/timeline';
import { levelOf, memberIdsOf } from './moderation';
import { roleOfLevel, serverRoleList, type Role } from './roles';

/** Above this many members a role is mentioned only by those who may mention the whole room. */
const LARGE_ROLE = 20;

const BUILTIN_WORDS: Record<string, readonly string[]> = {
  owner: ['владелец', 'owner'],
  mod: ['модератор', 'модераторы', 'moderator', 'moderators'],
};

/** A role's name as a mention writes it: blanks as "_", only letters, digits, "_", "." and "-", no trailing "." or "-". */
export function roleTag(name: string): string {
  return name
    .trim()
    .replace(/\s+/gu, '_')
    .replace(/[^\p{L}\p{N}_.-]/gu, '')
    .replace(/[.-]+$/u, '');
}

/** The role "@word" names in the server: a tag of two characters or more, or a built-in role's word; never member. */
export function mentionedRole(server: ServerView | null | undefined, mention: string): Role | null {
  const word = mention.replace(/^@/, '').toLowerCase();
  for (const role of serverRoleList(server)) {
    if (role.id === 'member') continue;
    const tag = roleTag(role.name).toLowerCase();
    if ((tag.length >= 2 && tag === word) || (role.builtin && (BUILTIN_WORDS[role.id] ?? []).includes(word))) return role;
  }
  return null;
}

/** The members whose role is `role`. */
export const roleHolders = (server: ServerView | null | undefined, role: Role): string[] =>
  memberIdsOf(server).filter((id) => roleOfLevel(server, levelOf(server, id)).id === role.id);

/**
 * The roles "@" offers: those with a tag of two characters or more and holders besides the writer; one
 * of more than 20 holders only to a writer who may mention the whole room.
 */
export function offeredRoles(
  server: ServerView | null | undefined,
  me: string,
  mayMentionRoom: boolean,
): Array<{ role: Role; tag: string; holders: number }> {
  return serverRoleList(server).flatMap((role) => {
    const tag = roleTag(role.name);
    const holders = roleHolders(server, role).filter((id) => id !== me).length;
    if (role.id === 'member' || tag.length < 2 || holders === 0 || (holders > LARGE_ROLE && !mayMentionRoom)) return [];
    return [{ role, tag, holders }];
  });
}

/**
 * The user ids a text's role mentions reach, each once and without the writer; a role of more than 20
 * members counts only for a writer who may mention the whole room.
 */
export function roleMentionIds(server: ServerView | null | undefined, text: string, me: string, mayMentionRoom: boolean): string[] {
  const found = new Set<string>();
  for (const part of splitMentions(text)) {
    if (!part.mention) continue;
    const role = mentionedRole(server, part.text);
    if (!role) continue;
    const holders = roleHolders(server, role).filter((id) => id !== me);
    if (holders.length > LARGE_ROLE && !mayMentionRoom) continue;
    for (const id of holders) found.add(id);
  }
  return [...found];
}
