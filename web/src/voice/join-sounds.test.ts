import { describe, expect, it } from 'vitest';
import type { Snapshot, VoiceView } from '../stores/snapshot';
import { createJoinSounds, JoinSoundGate, joinersBetween } from './join-sounds';
import { sketch, type Sketch } from '../testing/fixtures/records';

const call = (channelId: string, members: string[], extra: Sketch<VoiceView> = {}): VoiceView => sketch<VoiceView>({
  serverId: 's1', channelId, streams: [], members: members.map((userId) => ({ userId })), ...extra,
});

describe('who is heard joining', () => {
  it.each([
    ['entering a server channel plays one’s own', null, call('c1', ['@me', '@b']), ['@me']],
    ['moving to another channel plays one’s own', call('c1', ['@me']), call('c2', ['@me', '@b']), ['@me']],
    ['a newcomer in the same channel', call('c1', ['@me', '@b']), call('c1', ['@me', '@b', '@c', '@d']), ['@c', '@d']],
    ['someone leaving', call('c1', ['@me', '@b']), call('c1', ['@me']), []],
    ['leaving the call', call('c1', ['@me']), null, []],
    ['a direct call', null, call('dm:1', ['@me'], { serverId: 'dm' }), []],
    ['a group call', null, call('g', ['@me'], { group: '!g' }), []],
  ] as Array<[string, VoiceView | null, VoiceView | null, string[]]>)('%s', (_name, before, after, joiners) => {
    expect(joinersBetween(before, after, '@me')).toEqual(joiners);
  });

  it('tries a member once a minute and any join sound once in 2 s', () => {
    const gate = new JoinSoundGate();
    expect(gate.take('@a', 0)).toBe(true);
    expect(gate.take('@b', 1999)).toBe(false);
    expect(gate.take('@b', 2000)).toBe(true);
    expect(gate.take('@a', 59_999)).toBe(false);
    expect(gate.take('@a', 60_000)).toBe(true);
  });
});

describe('playing join sounds', () => {
  function rig(volume: number | undefined, sounds: Record<string, string>) {
    let now = 100_000;
    const played: number[][] = [];
    const asked: string[] = [];
    const sounds$ = createJoinSounds({
      now: () => now,
      volume: () => volume,
      joinSoundOf: async (u) => (asked.push(u), sounds[u] ?? ''),
      loadPcm: async () => Int16Array.from({ length: 200_000 }, () => 1000),
      playPcm: async (s) => void played.push([s.length, s[0]]),
    });
    const snap = (voice: VoiceView | null) => ({ me: '@me', voice }) as unknown as Snapshot;
    return { sounds$, played, asked, snap, advance: (ms: number) => (now += ms) };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('plays one’s own sound on entering, cut to 3 s at the soundboard volume', async () => {
    const r = rig(50, { '@me': 'mxc://hs/me' });
    r.sounds$.onSnapshot(r.snap(null));
    r.sounds$.onSnapshot(r.snap(call('c1', ['@me'])));
    await settle();
    expect(r.played).toEqual([[144_000, 500]]);
  });

  it('stays silent for the call found on the first record, at volume 0 and without a sound', async () => {
    const first = rig(70, { '@me': 'mxc://hs/me', '@b': 'mxc://hs/b' });
    first.sounds$.onSnapshot(first.snap(call('c1', ['@me'])));
    await settle();
    expect(first.played).toEqual([]);
    const muted = rig(0, { '@me': 'mxc://hs/me' });
    muted.sounds$.onSnapshot(muted.snap(null));
    muted.sounds$.onSnapshot(muted.snap(call('c1', ['@me'])));
    await settle();
    expect([muted.played, muted.asked]).toEqual([[], []]);
    const none = rig(undefined, {});
    none.sounds$.onSnapshot(none.snap(null));
    none.sounds$.onSnapshot(none.snap(call('c1', ['@me'])));
    await settle();
    expect([none.played, none.asked]).toEqual([[], ['@me']]);
  });

  it('holds a second joiner within 2 s and a rejoiner within a minute', async () => {
    const r = rig(100, { '@me': 'm', '@b': 'b', '@c': 'c' });
    r.sounds$.onSnapshot(r.snap(null));
    r.sounds$.onSnapshot(r.snap(call('c1', ['@me'])));
    r.advance(1000);
    r.sounds$.onSnapshot(r.snap(call('c1', ['@me', '@b'])));
    r.advance(2000);
    r.sounds$.onSnapshot(r.snap(call('c1', ['@me', '@b', '@c'])));
    r.advance(3000);
    r.sounds$.onSnapshot(r.snap(call('c1', ['@me'])));
    r.sounds$.onSnapshot(r.snap(call('c1', ['@me', '@c'])));
    await settle();
    expect(r.asked).toEqual(['@me', '@c']);
  });
});
