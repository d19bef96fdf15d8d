import { describe, expect, it } from 'vitest';
import type { ServerView } from '../stores/snapshot';
import { sketch } from '../testing/fixtures/records';
import { mentionedRole, roleMentionIds, roleTag } from './role-mentions';

const many = Array.from({ length: 21 }, (_, i) => `@m${i}:x`);
const server = sketch<ServerView>({
  id: '!s',
  name: 'S',
  myLevel: 0,
  memberIds: ['@me:x', '@own:x', '@mod:x', '@eld:x', '@eld2:x', '@plain:x', ...many],
  roles: { '@own:x': 100, '@mod:x': 50, '@eld:x': 80, '@eld2:x': 85, ...Object.fromEntries(many.map((id) => [id, 20])) },
  customRoles: [
    { id: 'e', name: ' Old  Guard. ', color: '', level: 80 },
    { id: 'h', name: 'Helpers', color: '', level: 20 },
    { id: 'x', name: 'X!', color: '', level: 10 },
  ],
});

describe('roleTag', () => {
  it.each([
    [' Old  Guard. ', 'Old_Guard'],
    ['Мод-ы--', 'Мод-ы'],
    ['a+b=c', 'abc'],
  ])('%s → %s', (name, tag) => expect(roleTag(name)).toBe(tag));
});

describe('role mentions', () => {
  it.each([
    ['@old_guard', 'e'],
    ['@Модераторы', 'mod'],
    ['@OWNER', 'owner'],
    ['@x', null],
    ['@участник', null],
    ['@nobody', null],
  ])('%s names %s', (word, id) => expect(mentionedRole(server, word)?.id ?? null).toBe(id));

  it('reaches every holder of the role once, the writer left out', () => {
    expect(roleMentionIds(server, 'hey @Old_Guard and @old_guard, @moderator', '@eld:x', false)).toEqual(['@eld2:x', '@mod:x']);
  });
  it('reaches a role of more than twenty only for those who may mention the room', () => {
    expect(roleMentionIds(server, '@helpers', '@me:x', false)).toEqual([]);
    expect(roleMentionIds(server, '@helpers', '@me:x', true)).toHaveLength(21);
  });
});
