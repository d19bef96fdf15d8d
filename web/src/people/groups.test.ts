import { describe, expect, it } from 'vitest';
import type { GroupView, Snapshot } from '../stores/snapshot';
import {
  dialogCandidates, dialogCapacity, filterCandidates, groupAvatarLook, groupNamePlaceholder, groupTitle, requestableLogin,
  sortedMembers,
} from './groups';
import { sketch, snapshotOf, type Sketch } from '../testing/fixtures/records';

function snap(extra: Sketch<Snapshot> = {}): Snapshot {
  return snapshotOf({
    me: '@me:x',
    users: {
      '@bob:x': { name: 'Bob', presence: 'online' },
      '@ann:x': { name: 'Ann', presence: 'offline' },
      '@cat:x': { name: 'Кот', presence: 'idle' },
    },
    servers: [],
    channels: {},
    dms: [
      { roomId: '!b', userId: '@bob:x' },
      { roomId: '!c', userId: '@cat:x' },
      { roomId: '!o', userId: '@out:x' }, // an outgoing request
      { userId: '@nob:x' }, // no room
    ],
    groups: [],
    voice: null,
    friends: { friends: [{ userId: '@ann:x' }, { userId: '@bob:x' }], incoming: [], outgoing: [{ userId: '@out:x', roomId: '!o' }] },
    ...extra,
  });
}

describe('the group avatar', () => {
  it.each([
    [{ roomId: '!s', saved: true, avatar: 'a.png' }, { kind: 'saved' }],
    [{ roomId: '!g', avatar: 'a.png', members: ['@a:x'] }, { kind: 'image', url: 'a.png' }],
    [{ roomId: '!g', members: ['@me:x', '@a:x', '@b:x', '@c:x'] }, { kind: 'pair', users: ['@a:x', '@b:x'], each: 68 }],
    [{ roomId: '!g', members: ['@me:x', '@a:x'] }, { kind: 'single', user: '@a:x', badge: 42 }],
    [{ roomId: '!g', name: 'éte', members: ['@me:x'] }, { kind: 'letter', letter: 'É' }],
  ])('%j', (group, look) => {
    expect(groupAvatarLook(sketch<GroupView>(group), '@me:x', 100)).toEqual(look);
  });
});

describe('the group dialog', () => {
  it('offers friends and settled partners once, without members and me', () => {
    expect(dialogCandidates(snap(), null)).toEqual(['@ann:x', '@bob:x', '@cat:x']);
    expect(dialogCandidates(snap(), sketch<GroupView>({ roomId: '!g', members: ['@me:x', '@bob:x'] }))).toEqual(['@ann:x', '@cat:x']);
  });

  it.each([
    [null, 9],
    [{ roomId: '!g', members: ['@me:x', '@a:x', '@b:x'] }, 7],
    [{ roomId: '!g', members: Array.from({ length: 10 }, (_, i) => `@u${i}:x`) }, 0],
  ])('capacity with %j', (group, want) => {
    expect(dialogCapacity(group && sketch<GroupView>(group))).toBe(want);
  });

  it.each([
    ['', ['@ann:x', '@bob:x', '@cat:x']],
    ['  BO ', ['@bob:x']],
    ['кот', ['@cat:x']],
    ['@an', ['@ann:x']],
    ['zzz', []],
  ])('search %j', (q, want) => {
    expect(filterCandidates(snap(), ['@ann:x', '@bob:x', '@cat:x'], q)).toEqual(want);
  });

  it.each([
    ['newbie', 'newbie'],
    [' @NewBie ', 'newbie'],
    ['newbie:other.org', 'newbie:other.org'],
    ['n', null],
    ['bob', null], // a candidate already
    ['me', null], // the own login
    ['has space', null],
    ['name:bad_server', null],
  ])('a request to %j', (q, want) => {
    expect(requestableLogin(snap(), ['@bob:x'], q)).toBe(want);
  });
});

describe('the group panel', () => {
  it('sorts members not offline first, then by name', () => {
    expect(sortedMembers(snap(), ['@ann:x', '@cat:x', '@bob:x', '@zz:x'])).toEqual(['@bob:x', '@cat:x', '@ann:x', '@zz:x']);
  });

  it('titles a group by name, else by the other members', () => {
    expect(groupTitle(snap(), sketch<GroupView>({ roomId: '!g', name: 'Trip' }))).toBe('Trip');
    expect(groupTitle(snap(), sketch<GroupView>({ roomId: '!g', members: ['@me:x', '@bob:x', '@ann:x'] }))).toBe('Bob, Ann');
    expect(groupNamePlaceholder(snap(), ['@bob:x', '@cat:x'])).toBe('Bob, Кот');
  });
});
