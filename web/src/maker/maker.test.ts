import { describe, expect, it } from 'vitest';
import {
  asksForClip, batchErrors, batchFiles, clipClock, clipLength, clipStartMax, clipTimes, frameDuration, isVideoFile, keepFrames, makerError, scaled, stepFrames,
} from './plan';
import { animatedWebp, hasTransparency, imageChunks, type Chunk } from './webp';

const ascii = (b: Uint8Array, at: number, n = 4) => String.fromCharCode(...b.subarray(at, at + n));
const u32 = (b: Uint8Array, at: number) => new DataView(b.buffer, b.byteOffset).getUint32(at, true);
const u24 = (b: Uint8Array, at: number) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);

function stillFile(chunks: Chunk[]): Uint8Array {
  const parts: number[] = [];
  const push = (name: string, data: Uint8Array) => {
    parts.push(...[...name].map((c) => c.charCodeAt(0)), data.length & 0xff, (data.length >> 8) & 0xff, 0, 0, ...data);
    if (data.length & 1) parts.push(0);
  };
  push('VP8X', new Uint8Array(10));
  for (const c of chunks) push(c.name, c.data);
  const body = Uint8Array.from(parts);
  const out = new Uint8Array(12 + body.length);
  out.set([0x52, 0x49, 0x46, 0x46]);
  new DataView(out.buffer).setUint32(4, 4 + body.length, true);
  out.set([0x57, 0x45, 0x42, 0x50], 8);
  out.set(body, 12);
  return out;
}

describe('WebP chunks', () => {
  it('takes ALPH, VP8 and VP8L chunks after the header, skipping others and padding', () => {
    const file = stillFile([{ name: 'ALPH', data: Uint8Array.of(1, 2, 3) }, { name: 'VP8 ', data: Uint8Array.of(4, 5) }, { name: 'EXIF', data: Uint8Array.of(9) }]);
    const chunks = imageChunks(file);
    expect(chunks.map((c) => [c.name, [...c.data]])).toEqual([['ALPH', [1, 2, 3]], ['VP8 ', [4, 5]]]);
    expect(hasTransparency(chunks)).toBe(true);
    expect(hasTransparency([{ name: 'VP8 ', data: new Uint8Array(1) }])).toBe(false);
    expect(() => imageChunks(Uint8Array.of(1, 2, 3))).toThrow();
  });

  it('writes the animated RIFF: VP8X, ANIM, one ANMF per frame', () => {
    const frames = [
      { chunks: [{ name: 'VP8 ', data: Uint8Array.of(7, 7, 7) }], durationMs: 50.4 },
      { chunks: [{ name: 'VP8L', data: Uint8Array.of(8, 8) }], durationMs: 100 },
    ];
    const file = animatedWebp(frames, 384, 216);
    expect([ascii(file, 0), ascii(file, 8)]).toEqual(['RIFF', 'WEBP']);
    expect(u32(file, 4)).toBe(file.length - 8);
    expect([ascii(file, 12), u32(file, 16)]).toEqual(['VP8X', 10]);
    expect(file[20]).toBe(0x12);
    expect([u24(file, 24), u24(file, 27)]).toEqual([383, 215]);
    expect([ascii(file, 30), u32(file, 34), ...file.subarray(38, 44)]).toEqual(['ANIM', 6, 0, 0, 0, 0, 0, 0]);
    let at = 44;
    const seen: [number, number, number, number, string][] = [];
    while (at < file.length) {
      expect(ascii(file, at)).toBe('ANMF');
      const size = u32(file, at + 4);
      const d = at + 8;
      expect([u24(file, d), u24(file, d + 3)]).toEqual([0, 0]);
      seen.push([u24(file, d + 6), u24(file, d + 9), u24(file, d + 12), file[d + 15], ascii(file, d + 16)]);
      at = d + size + (size & 1);
    }
    expect(seen).toEqual([[383, 215, 50, 2, 'VP8 '], [383, 215, 100, 2, 'VP8L']]);
    expect(at).toBe(file.length);
  });

  it('leaves the transparency flag off without alpha chunks', () => {
    expect(animatedWebp([{ chunks: [{ name: 'VP8 ', data: new Uint8Array(2) }], durationMs: 50 }], 16, 16)[20]).toBe(0x02);
  });
});

describe('sticker plan', () => {
  it('scales to the side, never up, at least 16', () => {
    expect(scaled(1920, 1080, 384)).toEqual({ width: 384, height: 216 });
    expect(scaled(100, 50, 384)).toEqual({ width: 100, height: 50 });
    expect(scaled(4000, 10, 144)).toEqual({ width: 144, height: 16 });
  });

  it('takes 60 frames of a 3 s clip and asks for the part of a 10 s video only', () => {
    expect(clipTimes(10, 2)).toHaveLength(60);
    expect(clipTimes(3, 0)).toHaveLength(60);
    expect(clipTimes(0.05, 0)).toHaveLength(2);
    expect(clipTimes(1, 0).at(-1)).toBeCloseTo(0.951);
    expect(clipTimes(1.02, 0).at(-1)).toBeCloseTo(0.951);
    expect(clipTimes(0.5, 0).at(-1)).toBeCloseTo(0.451);
    expect(clipLength(10, 9.5)).toBe(0.5);
    expect(clipLength(10, 10)).toBe(0.1);
    expect([asksForClip(10), asksForClip(3), asksForClip(3.25), asksForClip(3.3)]).toEqual([true, false, false, true]);
    expect(clipStartMax(10)).toBe(7);
    expect([clipClock(0), clipClock(65.25)]).toEqual(['0:00.0', '1:05.3']);
  });

  it('keeps decoded frames at least 50 ms apart within 3 s, adding skipped time to the kept frame', () => {
    const frames = [{ frame: 'a', ms: 30 }, { frame: 'b', ms: 30 }, { frame: 'c', ms: null }, { frame: 'd', ms: 10 }, { frame: 'e', ms: 100 }];
    expect(keepFrames(frames)).toEqual([{ frame: 'a', ms: 60 }, { frame: 'c', ms: 100 }, { frame: 'd', ms: 120 }]);
    const long = Array.from({ length: 100 }, (_, i) => ({ frame: i, ms: 100 }));
    expect(keepFrames(long)).toHaveLength(30);
    expect([frameDuration(0), frameDuration(5), frameDuration(70)]).toEqual([100, 20, 70]);
  });

  it('keeps every second frame with the time of the frames it replaces', () => {
    const frames = [1, 2, 3].map((f) => ({ frame: f, ms: 50 }));
    expect(stepFrames(frames, 2)).toEqual([{ frame: 1, ms: 100 }, { frame: 3, ms: 50 }]);
    expect(stepFrames(frames, 1)).toEqual(frames);
  });

  it('takes the first 60 images and videos of a batch and shows three errors at most', () => {
    const files = [{ name: 'a.txt', type: 'text/plain' }, { name: 'clip.MOV', type: '' }, ...Array.from({ length: 70 }, (_, i) => ({ name: `${i}.png`, type: 'image/png' }))];
    const taken = batchFiles(files);
    expect(taken).toHaveLength(60);
    expect(taken[0].name).toBe('clip.MOV');
    expect(isVideoFile({ name: 'x.m4v', type: '' })).toBe(true);
    const errors = [1, 2, 3, 4].map((i) => ({ name: `f${i}`, text: 'bad' }));
    expect(batchErrors(errors, true)).toEqual(['f1: bad', 'f2: bad', 'f3: bad']);
    expect(batchErrors(errors.slice(0, 1), false)).toEqual(['bad']);
    expect(makerError('stk_big')).toBe('code:stk_big: Стикер великоват даже после сжатия — возьмите отрывок короче или проще');
  });
});
