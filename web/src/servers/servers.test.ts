import { describe, expect, it } from 'vitest';
import type { ChannelView, ServerView, Snapshot, VoiceView } from '../stores/snapshot';
import { categoryMove, channelDropOrder, channelGroups, serverMembers, voiceRowMembers } from './servers';
import { sketch, type Sketch } from '../testing/fixtures/records';

const ch = (id: string, extra: Sketch<ChannelView> = {}): ChannelView =>
  ({ id, kind: id.startsWith('voice:') ? 'voice' : 'text', name: id, ...extra }) as ChannelView;

describe('channelGroups', () => {
  it('keeps snapshot order and groups by category, else by kind', () => {
    const groups = channelGroups([
      ch('!a', { categoryId: 't0', category: 'Main' }),
      ch('!b', { categoryId: 't0', category: 'Main' }),
      ch('!c', { category: ['Текстовые каналы', 'Text channels'] }),
      ch('voice:!d', { category: ['Голосовые каналы', 'Voice channels'] }),
    ]);
    expect(groups.map((g) => [g.key, g.channels.map((c) => c.id)])).toEqual([
      ['t0', ['!a', '!b']],
      ['text', ['!c']],
      ['voice', ['voice:!d']],
    ]);
    expect(groups[0].title).toBe('Main');
  });
});

describe('channelDropOrder', () => {
  it.each([
    [['a', 'b', 'c'], 'c', 'a', ['c', 'a', 'b']],
    [['a', 'b', 'c'], 'a', 'c', ['b', 'c', 'a']],
    [['a', 'b', 'c'], 'a', 'b', ['b', 'a', 'c']],
  ])('%j: %s on %s', (ids, dragged, target, wanted) => {
    expect(channelDropOrder(ids, dragged, target)).toEqual(wanted);
  });
  it('answers null for no move or unknown ids', () => {
    expect(channelDropOrder(['a', 'b'], 'a', 'a')).toBeNull();
    expect(channelDropOrder(['a', 'b'], 'x', 'a')).toBeNull();
  });
});

describe('serverMembers', () => {
  it('names members from the users table, else by their local part, sorted', () => {
    const snap = { users: { '@b:hs': { name: 'Bea' } } } as unknown as Snapshot;
    const server = { id: '!s', name: 'S', memberIds: ['@zed:hs', '@b:hs', 5] } as unknown as ServerView;
    expect(serverMembers(snap, server).map((m) => m.name)).toEqual(['Bea', 'zed']);
  });
});

describe('categoryMove', () => {
  const list = [
    ch('!a', { categoryId: 't0' }),
    ch('voice:!v', { categoryId: 't1' }),
    ch('!b'),
  ];
  it('puts the dragged channel into the target category, keeping the other entries', () => {
    expect(categoryMove(list, '!b', 'voice:!v')).toEqual({ '!a': 't0', '!v': 't1', '!b': 't1' });
    expect(categoryMove(list, 'voice:!v', '!a')).toEqual({ '!a': 't0', '!v': 't0' });
  });
  it('takes it out of every category when dropped on a channel outside them', () => {
    expect(categoryMove(list, '!a', '!b')).toEqual({ '!v': 't1' });
  });
  it('answers null within one category or for unknown ids', () => {
    expect(categoryMove(list, '!a', '!a')).toBeNull();
    expect(categoryMove(list, '!x', '!a')).toBeNull();
  });
});

describe('voiceRowMembers', () => {
  const channel = { id: 'voice:!v:x', name: 'v', kind: 'voice', voice: ['@ann:x', '@bob:x'] } as ChannelView;
  it('shows the running call with its marks for its own channel', () => {
    const call = sketch<VoiceView>({
      serverId: 's',
      channelId: 'voice:!v:x',
      streams: [],
      members: [
        { userId: '@ann:x', speaking: true, muted: false, deafened: false },
        { userId: '@bob:x', muted: true, deafened: true },
        { userId: '' },
      ],
    });
    expect(voiceRowMembers(channel, call)).toEqual([
      { userId: '@ann:x', speaking: true, muted: false, deafened: false, camera: false, live: false },
      { userId: '@bob:x', speaking: false, muted: true, deafened: true, camera: false, live: false },
    ]);
  });
  it('lists the channel record ids without marks for other channels and none for text ones', () => {
    const call = sketch<VoiceView>({ serverId: 's', channelId: 'voice:!other:x', streams: [], members: [{ userId: '@cat:x' }] });
    expect(voiceRowMembers(channel, call).map((m) => m.userId)).toEqual(['@ann:x', '@bob:x']);
    expect(voiceRowMembers(channel, null)[0]).toEqual({
      userId: '@ann:x',
      speaking: false,
      muted: false,
      deafened: false,
      camera: false,
      live: false,
    });
    expect(voiceRowMembers({ ...channel, kind: 'text' }, call)).toEqual([]);
  });
  it('marks members of another channel muted, on camera or sharing as its call membership says', () => {
    const marked = {
      ...channel,
      voiceMuted: ['@ann:x', 7],
      voiceCams: ['@bob:x'],
      voiceLive: ['@bob:x', '@gone:x'],
    } as ChannelView;
    expect(voiceRowMembers(marked, null)).toEqual([
      { userId: '@ann:x', speaking: false, muted: true, deafened: false, camera: false, live: false },
      { userId: '@bob:x', speaking: false, muted: false, deafened: false, camera: true, live: true },
    ]);
    expect(voiceRowMembers({ ...channel, voiceMuted: 'x' } as unknown as ChannelView, null)[0].muted).toBe(false);
  });
  it('takes camera and sharing of the own call from its streams', () => {
    const call = sketch<VoiceView>({
      serverId: 's',
      channelId: 'voice:!v:x',
      streams: [
        { id: '1', source: 'camera', owner: '@ann:x' },
        { id: '2', source: 'screen', owner: '@bob:x' },
      ],
      members: [{ userId: '@ann:x' }, { userId: '@bob:x' }],
    });
    expect(voiceRowMembers(channel, call).map((m) => [m.camera, m.live])).toEqual([
      [true, false],
      [false, true],
    ]);
  });
});
