import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { addSound, formUpload, type AddSoundDeps, type SoundFile } from './sound-add';

const file = (size: number, name = 'Boom.mp3', type = ''): SoundFile => ({ name, type, size, arrayBuffer: async () => new ArrayBuffer(4) });
const clipOf = (seconds: number) => ({ rate: 48_000, channels: [new Float32Array(Math.round(seconds * 48_000)).fill(0.1)] });

function deps(seconds: number | null): AddSoundDeps {
  return {
    decode: vi.fn(async () => (seconds === null ? Promise.reject(new Error('x')) : clipOf(seconds))),
    upload: vi.fn(async () => {}),
    reload: vi.fn(async () => {}),
  };
}

beforeEach(() => setLang('en'));
afterEach(() => setLang('ru'));

describe('addSound', () => {
  it.each([
    ['a file over 1 MB', file(1_048_577), 3, 'The file is over 1 MB'],
    ['a file that is no sound', file(100), null, 'Not an audio file (mp3, ogg or wav work)'],
    ['a sound over 5.05 s', file(100), 6.04, 'The sound is longer than 5 seconds (6.0 s)'],
  ])('refuses %s', async (_n, f, seconds, message) => {
    const d = deps(seconds);
    await expect(addSound(d, '!s', f, '', '')).rejects.toThrow(message);
    expect(d.upload).not.toHaveBeenCalled();
  });

  it('uploads under the file name and the default emoji when none are given', async () => {
    const d = deps(5.05);
    const f = file(100);
    await addSound(d, '!s', f, '  ', '');
    expect(d.upload).toHaveBeenCalledWith('!s', f, 'Boom', '🔊');
    expect(d.reload).toHaveBeenCalled();
  });
});

describe('formUpload', () => {
  const f = file(500_000, 'a.ogg', 'audio/ogg');
  it('uploads a whole 5 s file at 100 unchanged', () => {
    expect(formUpload({ file: f, clip: clipOf(5), start: 0, end: 5, volume: 100, name: 'x' })).toBe(f);
  });
  it.each([
    ['a shortened window', { start: 0, end: 4.9, volume: 100 }],
    ['a lower volume', { start: 0, end: 5, volume: 90 }],
  ])('renders %s as WAV', (_n, c) => {
    const out = formUpload({ file: f, clip: clipOf(5), name: ' hit ', ...c });
    expect([out.name, out.type]).toEqual(['hit.wav', 'audio/wav']);
    expect(out.size).toBe(44 + 2 * Math.round((c.end - c.start) * 44_100));
  });
});
