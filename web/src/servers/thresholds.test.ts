import { describe, expect, it } from 'vitest';
import type { ServerView } from '../stores/snapshot';
import { serverRoleList } from './roles';
import { gridCell, PERMISSIONS, toggledThreshold } from './thresholds';
import { sketch } from '../testing/fixtures/records';

const server = (thresholds: Record<string, number>): ServerView => sketch<ServerView>({
  id: '!s', name: 'S', thresholds, customRoles: [{ id: 'h', name: 'Helper', color: '', level: 30 }],
});
const roleNamed = (s: ServerView, id: string) => serverRoleList(s).find((r) => r.id === id)!;

describe('permission grid', () => {
  it('lists power before redact', () => {
    expect(PERMISSIONS.map((p) => p.key)).toEqual(['invite', 'kick', 'ban', 'power', 'redact', 'pin', 'channels', 'mention', 'voice']);
  });

  it.each([
    ['owner', 'kick', { kick: 100 }, { fixed: true, checked: true }],
    ['mod', 'kick', { kick: 50 }, { fixed: false, checked: true, disabled: false }],
    ['h', 'kick', { kick: 50 }, { checked: false }],
    ['member', 'invite', { invite: 0 }, { checked: true }],
    ['member', 'power', { power: 50 }, { checked: false, disabled: true }],
    ['mod', 'pin', {}, { checked: true }],
    ['h', 'pin', {}, { checked: false }],
  ])('%s / %s at %j', (id, key, thresholds, wanted) => {
    const s = server(thresholds);
    expect(gridCell(s, roleNamed(s, id), key as never)).toMatchObject(wanted);
  });

  it.each([
    ['unchecking the moderator with only the owner above', 'mod', 'kick', { kick: 50 }, 100],
    ['checking a custom role', 'h', 'kick', { kick: 50 }, 30],
    ['unchecking the custom role', 'h', 'ban', { ban: 30 }, 50],
    ['unchecking members', 'member', 'invite', { invite: 0 }, 30],
    ['checking members', 'member', 'invite', { invite: 50 }, 0],
    ['power never reaches members', 'member', 'power', { power: 50 }, 1],
  ])('%s', (_n, id, key, thresholds, wanted) => {
    const s = server(thresholds);
    expect(toggledThreshold(s, roleNamed(s, id), key as never)).toBe(wanted);
  });
});
