import { decompressFrames, parseGIF } from 'gifuct-js';
import { describe, expect, it } from 'vitest';
import { bannerKind, cropBox, encodeGif, videoFrameTimes } from './banner-image';

describe('the banner editor', () => {
  it.each([
    [1200, 400, { x: 0, y: 0, w: 1200, h: 400 }],
    [1000, 1000, { x: 0, y: 333, w: 1000, h: 333 }],
    [4000, 500, { x: 1250, y: 0, w: 1500, h: 500 }],
    [0, 10, { x: 0, y: 0, w: 0, h: 0 }],
  ])('cuts %i × %i to its middle 3:1', (w, h, box) => expect(cropBox(w, h)).toEqual(box));

  it('samples a video ten times a second over at most 10 s', () => {
    expect(videoFrameTimes(0.35)).toEqual([0, 0.1, 0.2]);
    expect(videoFrameTimes(25)).toHaveLength(100);
    expect(videoFrameTimes(Number.NaN)).toEqual([0]);
  });

  it('knows GIFs and videos by their type', () => {
    expect(['image/gif', 'video/webm', 'image/png'].map(bannerKind)).toEqual(['gif', 'video', 'picture']);
  });

  it('writes an animated GIF that reads back with its frames, size and timing', () => {
    const frame = (r: number) => ({ data: Uint8ClampedArray.from({ length: 12 * 4 * 4 }, (_, i) => (i % 4 === 0 ? r : 255)), delay: 100 });
    const bytes = encodeGif([frame(0), frame(200)], 12, 4);
    const parsed = parseGIF(bytes.slice().buffer);
    const frames = decompressFrames(parsed, true);
    expect([parsed.lsd.width, parsed.lsd.height, frames.length]).toEqual([12, 4, 2]);
    expect(frames.map((f) => f.delay)).toEqual([100, 100]);
    expect(frames[1].patch[0]).toBeGreaterThan(150);
  });
});
