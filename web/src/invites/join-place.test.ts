import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appState } from '../stores/state.svelte';
import { snapshotOf } from '../testing/fixtures/records';
import { enterAwaitedChannel, linkChannel, openJoinedPlace } from './join-place';

const joins: string[] = [];
vi.mock('../voice/join-flow.svelte', () => ({
  runVoiceJoin: async (id: string) => {
    joins.push(id);
  },
}));

const SNAP = snapshotOf({
  me: '@me:x',
  servers: [{ id: '!s1', name: 'One' }],
  channels: {
    '!s1': [
      { id: 'voice:!talk', kind: 'voice', name: 'Talk' },
      { id: '!general', kind: 'text', name: 'general' },
      { id: '!news', kind: 'text', name: 'news' },
    ],
  },
});

describe('opening the place of a join link', () => {
  beforeEach(() => {
    appState.snap = structuredClone(SNAP);
    appState.serverId = null;
    appState.channelId = '';
    appState.scene = 'dm';
    joins.length = 0;
  });

  it.each([
    ['a text channel', '!news', '!news', []],
    ['a voice channel, by its room id', '!talk', '!general', ['voice:!talk']],
    ['a voice channel, by its voice key', 'voice:!talk', '!general', ['voice:!talk']],
    ['no channel', null, '!general', []],
    ['a channel the server does not list', '!gone', '!general', []],
  ])('%s', (_name, channel, shown, joined) => {
    openJoinedPlace('!s1', channel);
    expect([appState.serverId, appState.channelId, appState.scene]).toEqual(['!s1', shown, 'channels']);
    expect(joins).toEqual(joined);
  });

  it('enters a channel the server lists only later, while the user stays on the server', () => {
    openJoinedPlace('!s1', '!later');
    enterAwaitedChannel();
    expect(joins).toEqual([]);
    appState.snap!.channels!['!s1'].push({ ...appState.snap!.channels!['!s1'][0], id: 'voice:!later', name: 'Later' });
    enterAwaitedChannel();
    expect(joins).toEqual(['voice:!later']);
    enterAwaitedChannel();
    expect(joins).toEqual(['voice:!later']);

    openJoinedPlace('!s1', '!news-later');
    appState.serverId = '!s2';
    appState.snap!.channels!['!s1'].push({ ...appState.snap!.channels!['!s1'][1], id: '!news-later' });
    enterAwaitedChannel();
    expect(appState.channelId).toBe('!general');
  });

  it('finds channels of that server only', () => {
    expect(linkChannel('!s1', '!talk')?.name).toBe('Talk');
    expect(linkChannel('!s2', '!talk')).toBeNull();
    expect(linkChannel('!s1', null)).toBeNull();
  });
});
