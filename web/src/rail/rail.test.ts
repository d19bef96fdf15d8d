// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VoiceView } from '../stores/snapshot';
import { sketch } from '../testing/fixtures/records';
import { fixtureSnapshot } from '../testing/fixtures/snapshot';
import { MemoryStorage } from '../testing/memory-storage';
import {
  clampSide, dropOrder, homeBadge, orderedServers, resetSideWidth, restoreSideWidth, saveSideWidth, serverBadge, setSideWidth, storedOrder,
  storedSideWidth, storeOrder, voiceCount,
} from './rail';

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
  document.documentElement.style.removeProperty('--brelk-side');
});
afterEach(() => vi.unstubAllGlobals());

const ids = (list: { id: string }[]) => list.map((s) => s.id);

describe('server order', () => {
  it('follows the stored order; new servers come last; unknown ids and "other" are dropped', () => {
    const snap = fixtureSnapshot();
    expect(ids(orderedServers(snap.servers, ['!s3', '!gone', '!s1']))).toEqual(['!s3', '!s1', '!s2']);
    storage.setItem('brelk.serverOrder', '{bad');
    expect(storedOrder()).toEqual([]);
  });

  it('dragging the third server onto the first puts it first and names every server', () => {
    expect(dropOrder(['!s1', '!s2', '!s3'], '!s3', '!s1')).toEqual(['!s3', '!s1', '!s2']);
    expect(dropOrder(['!s1', '!s2', '!s3'], '!s1', '!s3')).toEqual(['!s2', '!s1', '!s3']);
    expect(dropOrder(['!s1', '!s2'], '!s1', '!s1')).toBeNull();
    storeOrder(['!s3', '!s1', '!s2']);
    expect(storedOrder()).toEqual(['!s3', '!s1', '!s2']);
  });
});

describe('badges', () => {
  it('the home badge ignores archived and muted conversations and adds friend requests', () => {
    const snap = fixtureSnapshot();
    expect(homeBadge(snap)).toBe(2 + 1);
    snap.dms[0].muted = true;
    expect(homeBadge(snap)).toBe(1);
  });

  it('counts voice people once per server and prefers mentions, then the own call', () => {
    const snap = fixtureSnapshot();
    expect(voiceCount(snap, '!s1')).toBe(2);
    expect(serverBadge(snap, snap.servers[0])).toEqual({ kind: 'voice', count: 2 });
    expect(serverBadge(snap, snap.servers[2])).toEqual({ kind: 'mentions', count: 2 });
    expect(serverBadge(snap, snap.servers[1])).toBeNull();
    snap.voice = sketch<VoiceView>({ serverId: '!s1', channelId: 'voice:!talk', streams: [] });
    expect(serverBadge(snap, snap.servers[0])).toEqual({ kind: 'mine' });
  });
});

describe('side width', () => {
  it.each([
    [100, 240], [240, 240], [300.6, 301], [999, 420],
  ])('clamps %d to %d', (px, want) => expect(clampSide(px)).toBe(want));

  it.each([
    ['300', 300], ['239', null], ['421', null], ['abc', null], ['', null],
  ])('stored %j reads %j', (text, want) => {
    storage.setItem('brelk.sideWidth', text);
    expect(storedSideWidth()).toBe(want);
  });

  it('restores, saves and resets', () => {
    storage.setItem('brelk.sideWidth', '320');
    restoreSideWidth();
    expect(document.documentElement.style.getPropertyValue('--brelk-side')).toBe('320px');
    setSideWidth(260);
    saveSideWidth();
    expect(storage.getItem('brelk.sideWidth')).toBe('260');
    resetSideWidth();
    expect(document.documentElement.style.getPropertyValue('--brelk-side')).toBe('248px');
    expect(storage.getItem('brelk.sideWidth')).toBeNull();
  });
});
