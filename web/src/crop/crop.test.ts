import { describe, expect, it } from 'vitest';
import { animatedSize, clampOffset, clampZoom, frameSize, gifDelay, keptGifFrames, keyMove, renamed, sourceRect, stillSize, stillType, videoFrameTimes } from './crop';
import { decodeGif, encodeGif } from './gif';
import { endCrop, requestCrop, cropState } from './crop.svelte';

describe('crop geometry', () => {
  it('shows a banner of aspect 3 in a 420 by 140 frame and cuts size by size ÷ 3', () => {
    expect(frameSize(3)).toEqual({ width: 420, height: 140 });
    expect(frameSize(1)).toEqual({ width: 320, height: 320 });
    expect(stillSize(960, 3)).toEqual({ width: 960, height: 320 });
    expect(animatedSize(3)).toEqual({ width: 600, height: 200 });
    expect(animatedSize(1)).toEqual({ width: 256, height: 256 });
  });

  it('keeps the frame covered', () => {
    const pic = { width: 1000, height: 500 };
    const frame = { width: 320, height: 320 };
    expect(clampOffset(1000, 50, pic, frame, 1)).toEqual({ x: 160, y: 0 });
    expect(clampOffset(-1000, -1000, pic, frame, 2)).toEqual({ x: -480, y: -160 });
    expect([clampZoom(0.2), clampZoom(7)]).toEqual([1, 5]);
    expect(sourceRect(pic, frame, 1, { x: 0, y: 0 })).toEqual({ x: 250, y: 0, width: 500, height: 500 });
    expect(sourceRect(pic, frame, 2, { x: 160, y: 0 })).toEqual({ x: 250, y: 125, width: 250, height: 250 });
  });

  it('encodes WebP as PNG, JPEG as JPEG, and names the result', () => {
    expect([stillType('image/webp', null), stillType('image/png', null), stillType('image/jpeg', null), stillType('image/gif', null), stillType('video/mp4', null)]).toEqual(['image/png', 'image/png', 'image/jpeg', 'image/png', 'image/png']);
    expect([renamed('me.webp', '.png'), renamed('me', '.jpg')]).toEqual(['me.png', 'me.jpg']);
  });

  it('moves with the keys and zooms with plus and minus', () => {
    expect(keyMove('ArrowLeft', false)).toEqual({ dx: -5, dy: 0, zoom: 1 });
    expect(keyMove('ArrowDown', true)).toEqual({ dx: 0, dy: 20, zoom: 1 });
    expect(keyMove('=', false)?.zoom).toBeCloseTo(1.1);
    expect(keyMove('x', false)).toBeNull();
  });
});

describe('animated results', () => {
  it('keeps the first 10 s of a GIF and 300 frames at most', () => {
    expect(keptGifFrames(Array(150).fill(100))).toBe(100);
    expect(keptGifFrames(Array(400).fill(20))).toBe(300);
    expect(keptGifFrames([0, 5, null])).toBe(3);
    expect([gifDelay(0), gifDelay(5), gifDelay(null), gifDelay(70)]).toEqual([100, 20, 100, 70]);
  });

  it('takes 48 frames of a 4 s video and 120 at most', () => {
    expect(videoFrameTimes(0, 10, 4).length).toBe(48);
    expect(videoFrameTimes(0, 10, 4).at(-1)).toBeCloseTo(3.917);
    expect(videoFrameTimes(0, 30, 60)).toHaveLength(120);
    expect(videoFrameTimes(0, 0.01, 5)).toHaveLength(2);
  });

  it('encodes frames with one-bit transparency, looping, and decodes them back with their delays', () => {
    const frame = (r: number, alpha: number) => {
      const rgba = new Uint8ClampedArray(4 * 4 * 4);
      for (let i = 0; i < 16; i++) rgba.set([r, 0, 0, i < 8 ? alpha : 255], i * 4);
      return rgba;
    };
    const bytes = encodeGif([{ rgba: frame(255, 0), delay: 80 }, { rgba: frame(0, 255), delay: 100 }], 4, 4);
    expect(String.fromCharCode(...bytes.subarray(0, 6))).toBe('GIF89a');
    const gif = decodeGif(bytes.slice().buffer);
    expect([gif.width, gif.height, gif.frames.length]).toEqual([4, 4, 2]);
    expect(gif.frames.map((f) => f.delay)).toEqual([80, 100]);
    expect(gif.frames[0].rgba[3]).toBe(0);
    expect([...gif.frames[0].rgba.subarray(60, 64)]).toEqual([255, 0, 0, 255]);
    expect([...gif.frames[1].rgba.subarray(0, 4)]).toEqual([0, 0, 0, 255]);
  });
});

describe('crop requests', () => {
  it('ends an open request with no result when a new one comes, with the defaults filled in', async () => {
    const first = requestCrop({ url: 'blob:1', file: new Blob(), name: 'a.gif', type: 'image/gif', keepAnimation: true });
    expect(cropState.request).toMatchObject({ shape: 'circle', size: 512, aspect: 1, animation: 'gif' });
    const second = requestCrop({ url: 'blob:2', file: new Blob(), name: 'b.mp4', type: 'video/mp4' });
    expect(await first).toBeNull();
    expect(cropState.request?.animation).toBeNull();
    const file = new File([], 'x.png');
    endCrop(file);
    expect(await second).toBe(file);
    expect(cropState.request).toBeNull();
  });
});
