import { describe, expect, it } from 'vitest';
import { atQuery, mentionSuggestions } from './mention-suggest';
import { offeredRoles } from '../servers/role-mentions';
import type { ServerView } from '../stores/snapshot';
import { sketch } from '../testing/fixtures/records';

describe('atQuery', () => {
  it.each([
    ['hi @an', 6, { start: 3, query: 'an' }],
    ['@', 1, { start: 0, query: '' }],
    ['mail@host', 9, null],
    ['hi @an there', 12, null],
  ])('%s', (text, caret, wanted) => expect(atQuery(text, caret)).toEqual(wanted));
});

describe('mentionSuggestions', () => {
  const people = [
    { insert: '@ann', label: 'Ann Lee' },
    { insert: '@bob', label: 'Robert' },
    { insert: '@old_guard', label: 'Old Guard', holders: 3 },
  ];
  it.each([
    ['', ['@ann', '@bob', '@old_guard']],
    ['le', ['@ann']],
    ['bo', ['@bob']],
    ['gu', ['@old_guard']],
    ['zz', []],
  ])('"%s"', (query, inserts) => expect(mentionSuggestions(people, query).map((p) => p.insert)).toEqual(inserts));
});

describe('offeredRoles', () => {
  const many = Array.from({ length: 21 }, (_, i) => `@m${i}:x`);
  const server = sketch<ServerView>({
    id: '!s', name: 'S', memberIds: ['@me:x', '@mod:x', ...many],
    roles: { '@me:x': 100, '@mod:x': 50, ...Object.fromEntries(many.map((id) => [id, 20])) },
    customRoles: [{ id: 'h', name: 'Helpers', color: '', level: 20 }],
  });
  it('offers roles with holders besides the writer, a large one only to who may mention the room', () => {
    expect(offeredRoles(server, '@me:x', false).map((r) => [r.tag, r.holders])).toEqual([['Модератор', 1]]);
    expect(offeredRoles(server, '@me:x', true).map((r) => r.tag)).toEqual(['Модератор', 'Helpers']);
  });
});
