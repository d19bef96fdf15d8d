import { describe, expect, it, vi } from 'vitest';
import type { Snapshot, StreamView } from '../stores/snapshot';
import { miniStream, streamTitle } from './mini-stream';
import { createStreamVolumes } from './stream-volumes';
import { sketch, snapshotOf } from '../testing/fixtures/records';

const streams = sketch<StreamView[]>([
  { id: 'TR_cam', owner: '@bob:x', source: 'camera' },
  { id: 'TR_mine', owner: '@me:x', source: 'screen', mine: true },
  { id: 'TR_bob', owner: '@bob:x', source: 'screen', title: 'Editor' },
]);
const snap = (list: StreamView[]) =>
  snapshotOf({ me: '@me:x', users: { '@bob:x': { name: 'Bob' } }, voice: { serverId: 's', channelId: 'voice:!v', streams: list } });

describe('the mini window', () => {
  it.each([
    ['channels', [], 'TR_bob'],
    ['friends', [], 'TR_bob'],
    ['screen', [], null],
    ['voice', [], null],
    ['share', [], null],
    ['channels', ['TR_bob'], null],
  ])('on %s with %j closed shows %s', (scene, closed, id) => {
    expect(miniStream(snap(streams), scene, closed)?.id ?? null).toBe(id);
  });

  it('shows nothing outside a call or without another’s screen', () => {
    expect(miniStream(null, 'channels', [])).toBeNull();
    expect(miniStream(snap(streams.slice(0, 2)), 'channels', [])).toBeNull();
  });

  it('names the owner and what is shown', () => {
    expect(streamTitle(snap(streams), streams[2])).toBe('Bob — Editor');
    expect(streamTitle(snap(streams), sketch<StreamView>({ id: 'x', owner: '@eve:x', source: 'screen' }))).toBe('@eve:x');
  });
});

describe('stream volumes', () => {
  it('gives each newly seen stream of another its owner’s stored volume, once while it lasts', () => {
    const apply = vi.fn(async () => {});
    const volumes = createStreamVolumes(() => ({ '@bob:x': [40, true] }), apply);
    volumes.applyStreamVolumes(streams);
    volumes.applyStreamVolumes(streams);
    expect(apply.mock.calls).toEqual([['TR_cam', 40, true], ['TR_bob', 40, true]]);
    volumes.applyStreamVolumes([]);
    volumes.applyStreamVolumes(streams.slice(2));
    expect(apply).toHaveBeenCalledTimes(3);
  });
});
