import { describe, expect, it } from 'vitest';
import type { VoiceView } from '../stores/snapshot';
import { CallSummaryTracker } from './call-tracker';
import { sketch } from '../testing/fixtures/records';

function tracker() {
  const sent: Array<[string, string]> = [];
  let now = 0;
  const t = new CallSummaryTracker((room, text) => sent.push([room, text]), () => now);
  return { t, sent, at: (ms: number) => (now = ms) };
}
const voice = (room: string, members: string[]): VoiceView => sketch<VoiceView>({
  serverId: '', channelId: 'voice:' + room, streams: [], members: members.map((userId) => ({ userId })),
});
const out = { roomId: '!dm', peer: '@bob:x', incoming: false };

describe('call summaries', () => {
  it('sends the duration from the moment the peer came in, rounded', () => {
    const { t, sent, at } = tracker();
    t.onCall(out);
    at(1000);
    t.onVoice(voice('!dm', ['@me:x']), '@me:x');
    at(5000);
    t.onVoice(voice('!dm', ['@me:x', '@bob:x']), '@me:x');
    at(80_400);
    t.onVoice(null, '@me:x');
    expect(sent).toEqual([['!dm', '📞 Brelk call · 1:15']]);
    t.onVoice(null, '@me:x');
    expect(sent).toHaveLength(1);
  });

  it('sends "declined" once; leaving voice afterwards sends nothing more', () => {
    const { t, sent } = tracker();
    t.onCall(out);
    t.onVoice(voice('!dm', ['@me:x']), '@me:x');
    t.onNotice({ code: 'call_declined', args: { room: '!other', who: 'Bob' } });
    t.onNotice({ code: 'call_declined', args: { room: '!dm', who: 'Bob' } });
    t.onVoice(null, '@me:x');
    expect(sent).toEqual([['!dm', '📞 Brelk call · declined']]);
  });

  it.each([
    ['no answer', (t: CallSummaryTracker) => t.onNotice({ code: 'call_no_answer', args: { room: '!dm', who: 'Bob' } })],
    ['left alone', (t: CallSummaryTracker) => t.onVoice(null, '@me:x')],
  ])('sends "missed" on %s', (_, end) => {
    const { t, sent } = tracker();
    t.onCall(out);
    t.onVoice(voice('!dm', ['@me:x']), '@me:x');
    end(t);
    expect(sent).toEqual([['!dm', '📞 Brelk call · missed']]);
  });

  it('ignores incoming calls, calls never joined and, in a group, waits for anyone else', () => {
    const { t, sent, at } = tracker();
    t.onCall({ ...out, incoming: true });
    expect(t.current).toBeNull();
    t.onCall(out);
    t.onVoice(null, '@me:x');
    expect(sent).toEqual([]);
    t.onCall({ roomId: '!g', peer: '', incoming: false });
    t.onVoice(voice('!g', ['@me:x']), '@me:x');
    at(2000);
    t.onVoice(voice('!g', ['@me:x', '@ann:x']), '@me:x');
    at(4000);
    t.onVoice(voice('!other', ['@me:x']), '@me:x');
    expect(sent).toEqual([['!g', '📞 Brelk call · 0:02']]);
  });
});
