import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import {
  assignableRoles, createRole, deleteRole, freeRoleLevel, nameColour, nameColourCss, recolourRole, renameRole, roleMemberCount,
  roleOfLevel, serverRoleList, type SpaceRole,
} from './roles';
import { sketch, type Sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const role = (level: number, name = `r${level}`): SpaceRole => ({ id: `id${level}`, name, color: '#7BD88F', level });
const server = (roles: SpaceRole[], extra: Sketch<ServerView> = {}): ServerView => sketch<ServerView>({ id: '!s', name: 'S', customRoles: roles, myLevel: 100, ...extra });

describe('serverRoleList and roleOfLevel', () => {
  const s = server([role(40, 'Helper'), role(70, 'Senior')]);
  it('orders owner, custom roles and member by level', () => {
    expect(serverRoleList(s).map((r) => r.id)).toEqual(['owner', 'id70', 'mod', 'id40', 'member']);
  });
  it.each([
    [100, 'owner'],
    [150, 'owner'],
    [70, 'id70'],
    [60, 'mod'],
    [49, 'id40'],
    [0, 'member'],
    [-1, 'member'],
  ])('level %i falls into %s', (level, id) => expect(roleOfLevel(s, level).id).toBe(id));
  it('equal levels keep the built-in role first', () => {
    expect(roleOfLevel(server([role(50, 'Same')]), 50).id).toBe('mod');
  });
});

describe('assignableRoles', () => {
  it('offers roles below the owner and below the own level', () => {
    const s = server([role(70), role(40)]);
    expect(assignableRoles(s).map((r) => r.id)).toEqual(['id70', 'mod', 'id40', 'member']);
    expect(assignableRoles({ ...s, myLevel: 60 }).map((r) => r.id)).toEqual(['mod', 'id40', 'member']);
  });
});

describe('freeRoleLevel', () => {
  const levels = (list: number[]) => list.map((l) => role(l));
  it.each([
    [[], true, 60],
    [[], false, 40],
    [[60, 70], true, 80],
    [[60, 70, 80, 90, 55, 65, 75, 85, 95], true, 51],
    [[40, 30, 20, 10, 45, 35, 25, 15, 5], false, 1],
    [Array.from({ length: 49 }, (_, i) => 51 + i), true, null],
  ])('%j above=%s', (used, above, wanted) => expect(freeRoleLevel(levels(used), above)).toBe(wanted));
});

describe('role edits', () => {
  const s = server([role(60, 'Helper'), role(40, 'Rookie')]);
  it.each([
    ['a fresh name below', 'Guard', false, { level: 30 }],
    ['a fresh name above', ' Guard ', true, { level: 70, name: 'Guard' }],
  ])('creates %s', (_n, name, above, wanted) => {
    const edit = createRole(s, name, '#5C9DFF', above, () => 0.5);
    expect('list' in edit && edit.list.at(-1)).toMatchObject({ ...wanted, color: '#5C9DFF', id: 'iiiiii' });
  });
  it.each(['owner', 'Модератор', 'helper'])('refuses the taken name %s', (name) => {
    expect(createRole(s, name, '#5C9DFF', true)).toEqual({ error: `Роль «${name}» уже есть` });
  });
  it('refuses a 31st role instead of storing one nobody sees', () => {
    const full = server(Array.from({ length: 30 }, (_, i) => role(i + 1)));
    const edit = createRole(full, 'More', '#5C9DFF', true);
    expect('error' in edit && edit.error).toMatch(/30/);
  });
  it('renames and recolours one role, refusing taken names', () => {
    expect(renameRole(s, 'id60', ' Mentor ')).toEqual({ list: [{ ...role(60, 'Mentor') }, role(40, 'Rookie')] });
    expect(renameRole(s, 'id60', 'rookie')).toEqual({ error: 'Роль «rookie» уже есть' });
    expect(renameRole(s, 'id60', 'Helper')).toBeNull();
    expect(renameRole(s, 'id60', '  ')).toBeNull();
    expect(recolourRole(s, 'id40', '#E06C75')).toEqual({ list: [role(60, 'Helper'), { ...role(40, 'Rookie'), color: '#E06C75' }] });
    expect(deleteRole(s, 'id60')).toEqual([role(40, 'Rookie')]);
  });
});

describe('members of roles', () => {
  const s = server([role(60)], { memberIds: ['@a:x', '@b:x', '@c:x', '@d:x'], roles: { '@a:x': 60, '@b:x': 65, '@c:x': -1 } });
  it('counts members by the role their level falls into', () => {
    const [owner, r60, , member] = serverRoleList(s);
    expect([owner, r60, member].map((r) => roleMemberCount(s, r))).toEqual([0, 2, 2]);
  });
  it('colours only exact levels of custom roles', () => {
    expect(nameColour(s, '@a:x')).toBe('#7BD88F');
    expect(nameColour(s, '@b:x')).toBe('');
    expect(nameColour(s, '@c:x')).toBe('');
  });
});

describe('nameColourCss', () => {
  it.each([
    ['#7BD88F', true, '#7BD88F'],
    ['#7BD88F', false, 'color-mix(in oklab, #7BD88F 62%, #000)'],
    ['', true, undefined],
  ])('%s dark=%s', (colour, dark, wanted) => expect(nameColourCss(colour, dark)).toBe(wanted));
});
