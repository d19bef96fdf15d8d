import { describe, expect, it, vi } from 'vitest';
import type { Snapshot } from '../stores/snapshot';
import { channelInviteItem, serverInviteItems, serverLeaveItems, serverSettingsItems } from './server-menu';

const snap = (myLevel: number) => ({ me: '@me:x', servers: [{ id: '!s', name: 'S', myLevel }] }) as unknown as Snapshot;

describe('serverSettingsItems', () => {
  it('offers the settings to those who may manage the server', () => {
    const open = vi.fn();
    const [item] = serverSettingsItems(snap(50), '!s', open) as Array<{ run: () => void }>;
    item.run();
    expect(open).toHaveBeenCalledWith('!s');
  });
  it.each([[0], [-1]])('offers nothing at level %i', (level) => expect(serverSettingsItems(snap(level), '!s')).toEqual([]));
  it('offers nothing for an unknown server', () => expect(serverSettingsItems(snap(100), '!x')).toEqual([]));
});

describe('serverInviteItems', () => {
  it('invites people into a real server', () => {
    const open = vi.fn();
    const [item] = serverInviteItems(snap(0), '!s', open) as Array<{ label: string; run: () => void }>;
    expect(item.label).toBe('Пригласить людей');
    item.run();
    expect(open).toHaveBeenCalledWith('!s');
    expect(serverInviteItems(snap(0), 'other', open)).toEqual([]);
  });
});

describe('channelInviteItem', () => {
  it.each([
    ['voice', 'Пригласить в «Lounge»'],
    ['text', 'Пригласить в #Lounge'],
  ])('names a %s channel', (kind, label) => {
    expect((channelInviteItem({ id: '!c', kind, name: 'Lounge' }, () => {}) as { label: string }).label).toBe(label);
  });
});

describe('serverLeaveItems', () => {
  it('offers leaving a real server, last and apart', () => {
    const open = vi.fn();
    const [sep, item] = serverLeaveItems(snap(0), '!s', open) as Array<{ sep?: true; label: string; danger: boolean; run: () => void }>;
    expect(sep.sep).toBe(true);
    expect([item.label, item.danger]).toEqual(['Покинуть сервер', true]);
    item.run();
    expect(open).toHaveBeenCalledWith('!s');
    expect(serverLeaveItems(snap(100), 'other', open)).toEqual([]);
  });
});
