// GIF decoding and encoding for the crop editor through the gifuct-js decoder and the gifenc encoder:
// frames composed on the GIF's canvas with their disposal, palettes of 256 colours with 4 bits per
// channel and one-bit transparency.
import { applyPalette, GIFEncoder, quantize } from 'gifenc';
import { decompressFrames, parseGIF } from 'gifuct-js';
import { gifDelay, keptGifFrames } from './crop';

export interface ComposedFrame {
  rgba: Uint8ClampedArray;
  delay: number;
}

/** The frames of a GIF within the first 10 s (300 at most), each the whole picture after composition. */
export function decodeGif(bytes: ArrayBuffer): { width: number; height: number; frames: ComposedFrame[] } {
  const parsed = parseGIF(bytes);
  const width = parsed.lsd.width;
  const height = parsed.lsd.height;
  const frames = decompressFrames(parsed, true);
  const count = keptGifFrames(frames.map((f) => f.delay));
  const canvas = new Uint8ClampedArray(width * height * 4);
  const out: ComposedFrame[] = [];
  for (const f of frames.slice(0, count)) {
    const before = f.disposalType === 3 ? canvas.slice() : null;
    const { left, top, width: w, height: h } = f.dims;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const cx = left + x;
        const cy = top + y;
        if (cx >= width || cy >= height) continue;
        const from = (y * w + x) * 4;
        if (f.patch[from + 3] === 0) continue;
        const to = (cy * width + cx) * 4;
        canvas[to] = f.patch[from];
        canvas[to + 1] = f.patch[from + 1];
        canvas[to + 2] = f.patch[from + 2];
        canvas[to + 3] = f.patch[from + 3];
      }
    }
    out.push({ rgba: canvas.slice(), delay: gifDelay(f.delay) });
    if (f.disposalType === 2) {
      for (let y = top; y < Math.min(height, top + h); y++) canvas.fill(0, (y * width + left) * 4, (y * width + Math.min(width, left + w)) * 4);
    } else if (before) canvas.set(before);
  }
  return { width, height, frames: out };
}

/** Pixels either fully transparent (and black, so they match the palette's clear entry) or opaque. */
export function oneBitAlpha(rgba: Uint8ClampedArray): Uint8ClampedArray {
  const out = rgba.slice();
  for (let i = 0; i < out.length; i += 4) {
    if (out[i + 3] <= 127) out.fill(0, i, i + 4);
    else out[i + 3] = 255;
  }
  return out;
}

/** One GIF of RGBA frames, looping forever. */
export function encodeGif(frames: readonly ComposedFrame[], width: number, height: number): Uint8Array {
  const gif = GIFEncoder();
  for (const f of frames) {
    const rgba = oneBitAlpha(f.rgba);
    const palette = quantize(rgba, 256, { format: 'rgba4444', oneBitAlpha: true });
    const index = applyPalette(rgba, palette, 'rgba4444');
    const clear = palette.findIndex((c) => c[3] === 0);
    gif.writeFrame(index, width, height, { palette, delay: f.delay, repeat: 0, transparent: clear >= 0, transparentIndex: Math.max(0, clear) });
  }
  gif.finish();
  return gif.bytes();
}
