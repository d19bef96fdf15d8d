import { beforeEach, describe, expect, it } from 'vitest';
import type { Snapshot, VoiceView } from '../stores/snapshot';
import { FakeShell, flush, installFakeShell } from '../testing/fake-shell';
import { sketch } from '../testing/fixtures/records';
import { askVoiceChatHistory, resetVoiceChatHistory, voiceChatName, voiceChatRoom } from './voice-chat';

const call = (channelId: string, serverId = '!s1') => sketch<VoiceView>({ serverId, channelId, streams: [], members: [] });
const snap = sketch<Snapshot>({
  servers: [{ id: '!s1', name: 'Alpha' }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }, { id: 'voice:!talk', kind: 'voice', name: 'Talk' }] },
});

describe('the call chat', () => {
  it.each([
    ['a voice channel', call('voice:!talk'), '!talk', 'Talk'],
    ['a twice-marked voice channel', call('voice:voice:!talk'), '!talk', 'Talk'],
    ['a direct call', call('voice:!dm', 'dm'), '!dm', null],
    ['no call', null, null, null],
  ])('of %s shows its own room under the channel’s name', (_, voice, room, name) => {
    expect(voiceChatRoom(voice)).toBe(room);
    expect(voiceChatName(snap, voice)).toBe(name);
  });

  describe('history', () => {
    let shell: FakeShell;
    beforeEach(() => {
      shell = installFakeShell();
      resetVoiceChatHistory();
    });

    it('is asked once per room, and again after a failure', async () => {
      shell.fail('brelk_history', 'offline');
      askVoiceChatHistory('!talk');
      await flush();
      shell.answer('brelk_history', null);
      askVoiceChatHistory('!talk');
      askVoiceChatHistory('!talk');
      await flush();
      expect(shell.named('brelk_history').map((c) => c.args)).toEqual([{ roomId: '!talk' }, { roomId: '!talk' }]);
    });
  });
});
