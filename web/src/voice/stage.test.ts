import { describe, expect, it } from 'vitest';
import type { Snapshot, StreamView, VoiceView } from '../stores/snapshot';
import { sketch, type Sketch } from '../testing/fixtures/records';
import { inviteTarget, stageLayout, stageMode, stageTiles, stageWatches, stripTiles } from './stage';

const ME = '@me:x';
const call = (streams: StreamView[], members: Sketch<VoiceView['members']> = [{ userId: ME }, { userId: '@bob:x' }]): VoiceView =>
  sketch<VoiceView>({ serverId: '!s1', channelId: 'voice:!talk', streams, members });
const bobShare = sketch<StreamView>({ id: 'TR_bob', owner: '@bob:x', source: 'screen', title: 'Editor' });
const myShare = sketch<StreamView>({ id: 'TR_me', owner: ME, source: 'screen', title: 'Screen 1', mine: true });
const bobCam = sketch<StreamView>({ id: 'TR_bobcam', owner: '@bob:x', source: 'camera', title: 'cam' });

describe('the stage tiles', () => {
  it('are none outside a call', () => {
    expect(stageTiles(null, ME)).toEqual([]);
  });

  it('give each member once with the marks and camera, then each screen share in the call’s order', () => {
    const tiles = stageTiles(
      call([myShare, bobCam, bobShare], [
        { userId: ME, muted: true, deafened: true, quality: 'good' },
        { userId: '@bob:x', speaking: true, quality: 'lost' },
        { userId: '@bob:x' },
        { userId: '' },
      ]),
      ME,
    );
    expect(tiles.map((t) => t.key)).toEqual(['member:@me:x', 'member:@bob:x', 'share:TR_me', 'share:TR_bob']);
    expect(tiles[0]).toMatchObject({ self: true, muted: true, deafened: true, speaking: false, quality: 'good', cameraSid: null });
    expect(tiles[1]).toMatchObject({ self: false, speaking: true, muted: false, quality: 'lost', cameraSid: 'TR_bobcam' });
    expect(tiles[2]).toMatchObject({ kind: 'share', mine: true, title: 'Screen 1' });
    expect(tiles[3]).toMatchObject({ kind: 'share', mine: false, owner: '@bob:x' });
  });
});

describe('the stage layout', () => {
  it.each([
    ['voice', 'voice', 'voice'],
    ['screen', 'voice', 'screen'],
    ['share', 'screen', 'screen'],
    ['share', 'voice', 'voice'],
  ] as const)('scene %s after a %s stage is the %s mode', (scene, before, mode) => {
    expect(stageMode(scene, before)).toBe(mode);
  });

  const both = stageTiles(call([myShare, bobShare]), ME);
  it.each([
    ['voice', null, both, { kind: 'grid' }],
    ['screen', 'TR_me', both, { kind: 'focus', sid: 'TR_me' }],
    ['screen', null, both, { kind: 'focus', sid: 'TR_bob' }],
    ['screen', 'TR_gone', both, { kind: 'focus', sid: 'TR_bob' }],
    ['screen', null, stageTiles(call([myShare]), ME), { kind: 'focus', sid: 'TR_me' }],
    ['screen', null, stageTiles(call([bobCam]), ME), { kind: 'grid' }],
  ] as const)('mode %s wanting %s', (mode, wanted, tiles, layout) => {
    expect(stageLayout(tiles, mode, wanted)).toEqual(layout);
  });

  it('puts every other tile in the strip unless it is hidden', () => {
    const tiles = stageTiles(call([myShare, bobShare]), ME);
    const focus = { kind: 'focus', sid: 'TR_bob' } as const;
    expect(stripTiles(tiles, focus, false).map((t) => t.key)).toEqual(['member:@me:x', 'member:@bob:x', 'share:TR_me']);
    expect(stripTiles(tiles, focus, true)).toEqual([]);
    expect(stripTiles(tiles, { kind: 'grid' }, false)).toEqual([]);
  });
});

describe('the watched streams', () => {
  const tiles = stageTiles(call([bobCam, myShare, bobShare]), ME);
  it.each([
    ['the grid watches every tile small', { kind: 'grid' }, false, [['TR_bobcam', 'camera'], ['TR_me', 'mini'], ['TR_bob', 'mini']]],
    ['the focus watches the large share and the strip', { kind: 'focus', sid: 'TR_bob' }, false, [['TR_bob', 'large'], ['TR_bobcam', 'camera'], ['TR_me', 'mini']]],
    ['a hidden strip leaves the large share alone', { kind: 'focus', sid: 'TR_bob' }, true, [['TR_bob', 'large']]],
  ] as const)('%s', (_, layout, hidden, watched) => {
    expect(stageWatches(tiles, layout, hidden).map((w) => [w.sid, w.form])).toEqual(watched);
  });

  it('are none without a call', () => {
    expect(stageWatches(stageTiles(null, ME), { kind: 'grid' }, false)).toEqual([]);
  });
});

describe('the invite entry', () => {
  const snap = { servers: [{ id: '!s1' }] } as unknown as Snapshot;
  it.each([
    ['a server channel', call([]), { serverId: '!s1', channelId: 'voice:!talk' }],
    ['a direct call', { ...call([]), serverId: '' }, null],
    ['the rooms of no server', { ...call([]), serverId: 'other' }, null],
    ['a server the snapshot lacks', { ...call([]), serverId: '!gone' }, null],
    ['no call', null, null],
  ] as const)('for %s', (_, c, target) => {
    expect(inviteTarget(snap, c)).toEqual(target);
  });
});
