import { describe, expect, it } from 'vitest';
import type { ServerView } from '../../stores/snapshot';
import { pickTab, settingsTabs } from './tabs';
import { sketch } from '../../testing/fixtures/records';

const server = (myLevel: number, levels: Record<string, number> = {}, id = '!s'): ServerView => sketch<ServerView>({ id, name: 'S', myLevel, levels });
const ids = (s: ServerView) => settingsTabs(s).map((t) => t.id);

describe('settingsTabs', () => {
  it.each([
    ['the owner', server(100), ['overview', 'members', 'invites', 'roles', 'permissions', 'audit', 'assets', 'sounds']],
    ['a moderator', server(50), ['overview', 'members', 'invites', 'audit', 'assets', 'sounds']],
    ['a moderator without asset rights', server(50, { channels: 60 }), ['overview', 'members', 'invites', 'audit']],
    ['a member who may make links', server(0, { links: 0 }), ['invites']],
    ['a member', server(0), []],
    ['a member allowed channels', server(0, { channels: 0, kick: 50, ban: 50 }), ['assets', 'sounds']],
    ['a member who may rename', server(0, { name: 0 }), ['overview']],
    ['the pseudo server', server(100, {}, 'other'), []],
  ])('%s', (_n, s, wanted) => expect(ids(s)).toEqual(wanted));

  it('picks the asked-for tab when shown', () => {
    const tabs = settingsTabs(server(50));
    expect(pickTab(tabs, 'audit')).toBe('audit');
    expect(pickTab(tabs, 'roles')).toBe('overview');
    expect(pickTab([], 'roles')).toBeNull();
  });
});
