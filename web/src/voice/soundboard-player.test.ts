import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { createSoundboard, voiceServerSounds, type SoundboardDeps } from './soundboard-player.svelte';

const boom = { id: 'aaaaaaaaaaaa', name: 'boom', emoji: '💥', mxc: 'mxc://x/boom' };

function setup(volume: number | undefined = 100) {
  let now = 0;
  const toasts: Array<[string, string, string | undefined]> = [];
  const deps: SoundboardDeps = {
    soundBytes: vi.fn(async () => new Uint8Array([1])),
    playPcm: vi.fn(async () => {}),
    send: vi.fn(async () => {}),
    decode: vi.fn(async () => ({ rate: 48_000, channels: [new Float32Array(480).fill(0.01)] })),
    now: () => now,
    volume: () => volume,
    me: () => '@me:x',
    toast: (kind, text, opts) => toasts.push([kind, text, opts.key]),
  };
  return { deps, toasts, board: createSoundboard(deps), at: (ms: number) => (now = ms) };
}

beforeEach(() => {
  vi.useFakeTimers();
  setLang('en');
});
afterEach(() => {
  vi.useRealTimers();
  setLang('ru');
});

describe('own clicks', () => {
  it('sends, plays, and holds the next click within 3 s back with a hint', async () => {
    const { deps, toasts, board, at } = setup();
    await board.sendSound(boom);
    at(2000);
    await board.sendSound(boom);
    expect(deps.send).toHaveBeenCalledTimes(1);
    expect(deps.playPcm).toHaveBeenCalledTimes(1);
    expect(toasts).toEqual([['info', 'One sound every 3 seconds at most', 'sb-cool']]);
  });

  it('still sends at volume 0 but plays nothing here', async () => {
    const { deps, board } = setup(0);
    await board.sendSound(boom);
    expect(deps.send).toHaveBeenCalledWith(boom.id);
    expect(deps.playPcm).not.toHaveBeenCalled();
  });

  it('reports a sound that cannot be played', async () => {
    const { deps, toasts, board } = setup();
    deps.decode = vi.fn(async () => Promise.reject(new Error('bad audio')));
    await createSoundboard(deps).sendSound(boom);
    expect(toasts).toEqual([['error', 'Couldn’t play the sound: bad audio', undefined]]);
    void board;
  });

  it('fetches and decodes each clip once', async () => {
    const { deps, board, at } = setup();
    await board.sendSound(boom);
    at(5000);
    await board.sendSound(boom);
    expect(deps.soundBytes).toHaveBeenCalledTimes(1);
    expect(deps.playPcm).toHaveBeenCalledTimes(2);
  });
});

describe('received sounds', () => {
  it.each([
    ['a known sound', { id: boom.id, from: '@a:x' }, 1],
    ['an unknown id', { id: 'zzz', from: '@a:x' }, 0],
    ['no sender', { id: boom.id, from: '' }, 0],
  ])('%s', async (_n, event, plays) => {
    const { deps, board } = setup();
    await board.onSound(event, [boom]);
    expect(deps.playPcm).toHaveBeenCalledTimes(plays);
  });

  it('drops a member’s sound within 2.5 s of the last', async () => {
    const { deps, board, at } = setup();
    await board.onSound({ id: boom.id, from: '@a:x' }, [boom]);
    at(2400);
    await board.onSound({ id: boom.id, from: '@a:x' }, [boom]);
    at(2600);
    await board.onSound({ id: boom.id, from: '@b:x' }, [boom]);
    expect(deps.playPcm).toHaveBeenCalledTimes(2);
  });
});

describe('voiceServerSounds', () => {
  const snap = (serverId: string | null) =>
    ({ voice: serverId ? { serverId, channelId: 'voice:!v', streams: [] } : null, servers: [{ id: '!s', name: 'S', sounds: [boom, { id: 1 }] }] }) as unknown as Snapshot;
  it.each([
    ['!s', [boom]],
    ['dm', []],
    [null, []],
    ['!other', []],
  ])('in a call of %s', (serverId, wanted) => expect(voiceServerSounds(snap(serverId))).toEqual(wanted));
});
