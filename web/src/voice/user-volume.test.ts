import { describe, expect, it } from 'vitest';
import type { VoiceView } from '../stores/snapshot';
import { sketch } from '../testing/fixtures/records';
import { clampVolume, memberVolume } from './user-volume.svelte';

describe('user volume', () => {
  it.each([
    [150, 150],
    [250, 200],
    [-5, 0],
    [33.6, 34],
    [Number.NaN, 100],
    ['loud', 100],
  ])('clamps %s to %s', (given, taken) => {
    expect(clampVolume(given)).toBe(taken);
  });

  it('reads the member from the running call, and 100 % when the call says nothing', () => {
    const call = sketch<VoiceView>({ serverId: 's', channelId: 'c', streams: [], members: [{ userId: '@b:x', volume: 40, localMuted: true }] });
    expect(memberVolume(call, '@b:x')).toEqual({ volume: 40, muted: true });
    expect(memberVolume(call, '@c:x')).toEqual({ volume: 100, muted: false });
    expect(memberVolume(null, '@b:x')).toEqual({ volume: 100, muted: false });
  });
});
