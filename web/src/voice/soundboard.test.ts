import { describe, expect, it } from 'vitest';
import {
  atVolume, encodeWav, levelledPcm, needsReencode, OWN_SOUNDS, RECEIVED_SOUNDS, SoundThrottle, soundGain, suggestSoundVolume,
} from './soundboard';

describe('SoundThrottle', () => {
  it('spaces own sounds by 3 s and allows 5 per 30 s', () => {
    const t = new SoundThrottle(OWN_SOUNDS);
    expect(t.take('me', 0)).toBe('ok');
    expect(t.take('me', 2999)).toBe('too-soon');
    expect([3000, 6000, 9000, 12000].map((at) => t.take('me', at))).toEqual(['ok', 'ok', 'ok', 'ok']);
    expect(t.take('me', 15000)).toBe('too-many');
    expect(t.take('me', 30000)).toBe('ok');
    expect(t.take('other', 30001)).toBe('ok');
  });
  it.each([
    [2600, 'ok'],
    [2400, 'too-soon'],
  ])('received sounds %i ms apart', (gap, wanted) => {
    const t = new SoundThrottle(RECEIVED_SOUNDS);
    t.take('@a:x', 0);
    expect(t.take('@a:x', gap)).toBe(wanted);
  });
  it('drops the sixth received sound within 30 s', () => {
    const t = new SoundThrottle(RECEIVED_SOUNDS);
    expect([0, 3, 6, 9, 12, 15].map((s) => t.take('@a:x', s * 1000))).toEqual(['ok', 'ok', 'ok', 'ok', 'ok', 'too-many']);
  });
});

const tone = (amplitude: number, n = 48_000) => Float32Array.from({ length: n }, (_, i) => amplitude * Math.sin(i / 7));

describe('soundGain', () => {
  it.each([
    ['a quiet clip stays as it is', tone(0.05), 1],
    ['silence stays as it is', new Float32Array(100), 1],
  ])('%s', (_n, clip, wanted) => expect(soundGain(clip)).toBe(wanted));
  it('turns a loud clip down to RMS 0.1', () => {
    const g = soundGain(tone(0.9));
    expect(g).toBeCloseTo(0.1 / (0.9 / Math.SQRT2), 2);
  });
  it('keeps a short loud click under -3 dBFS', () => {
    const clip = new Float32Array(48_000);
    clip[100] = 1;
    expect(soundGain(clip)).toBeCloseTo(10 ** (-3 / 20), 5);
  });
});

describe('clips', () => {
  it('averages the channels and keeps at most 5 s', () => {
    const pcm = levelledPcm([new Float32Array(300_000).fill(0.01), new Float32Array(300_000).fill(0.03)]);
    expect(pcm.length).toBe(240_000);
    expect(pcm[0]).toBe(Math.round(0.02 * 32767));
  });
  it.each([
    [100, [1000, -1000]],
    [50, [500, -500]],
    [0, null],
  ])('at volume %i', (volume, wanted) => {
    const out = atVolume(new Int16Array([1000, -1000]), volume);
    expect(out ? [...out] : out).toEqual(wanted);
  });
});

describe('encodeWav', () => {
  it('writes a 44.1 kHz mono 16-bit file faded at both ends', () => {
    const clip = { rate: 48_000, channels: [new Float32Array(48_000).fill(0.5)] };
    const wav = encodeWav(clip, 0, 0.5, 1);
    const view = new DataView(wav.buffer);
    const a = 22_050;
    expect(new TextDecoder().decode(wav.subarray(0, 4))).toBe('RIFF');
    expect([view.getUint32(4, true), view.getUint32(24, true), view.getUint16(22, true), view.getUint32(40, true)]).toEqual([36 + 2 * a, 44_100, 1, 2 * a]);
    expect(wav.length).toBe(44 + 2 * a);
    expect(view.getInt16(44, true)).toBe(0);
    expect(view.getInt16(44 + 2 * 1000, true)).toBe(Math.round(0.5 * 32767));
    expect(Math.abs(view.getInt16(44 + 2 * (a - 1), true))).toBeLessThan(100);
  });
});

describe('add form', () => {
  it('suggests a lower volume for loud clips', () => {
    const loud = { rate: 48_000, channels: [tone(0.9)] };
    const quiet = { rate: 48_000, channels: [tone(0.01)] };
    expect(suggestSoundVolume(loud, 0, 1)).toBeLessThan(25);
    expect(suggestSoundVolume(quiet, 0, 1)).toBe(100);
  });
  const base = { decoded: true, volume: 100, start: 0, end: 5, duration: 5, size: 500_000 };
  it.each([
    ['a whole 5 s file at 100', base, false],
    ['a shortened window', { ...base, end: 4.9 }, true],
    ['a lower volume', { ...base, volume: 90 }, true],
    ['a 6 s file', { ...base, duration: 6 }, true],
    ['a file over 1 MB', { ...base, size: 2_000_000 }, true],
  ])('%s', (_n, choice, wanted) => expect(needsReencode(choice)).toBe(wanted));
});
