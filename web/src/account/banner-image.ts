// The banner editor: any picture, GIF or short video becomes a 1200 × 400 banner cut from its middle;
// a GIF stays animated and a video clip of up to 10 s becomes an animated GIF.
import { applyPalette, GIFEncoder, quantize } from 'gifenc';
import { decompressFrames, parseGIF } from 'gifuct-js';

export const BANNER_WIDTH = 1200;
export const BANNER_HEIGHT = 400;
export const BANNER_MAX_BYTES = 10_485_760;
export const VIDEO_MAX_S = 10;
export const VIDEO_FPS = 10;
export const BANNER_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif,video/*';

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The largest 3:1 part of a w × h picture, centred. */
export function cropBox(w: number, h: number): Box {
  if (w <= 0 || h <= 0) return { x: 0, y: 0, w: 0, h: 0 };
  if (w / h > 3) {
    const cw = Math.round(h * 3);
    return { x: Math.floor((w - cw) / 2), y: 0, w: cw, h };
  }
  const ch = Math.round(w / 3);
  return { x: 0, y: Math.floor((h - ch) / 2), w, h: ch };
}

/** The moments at which a clip is sampled: VIDEO_FPS a second over at most its first 10 s. */
export function videoFrameTimes(duration: number): number[] {
  const length = Math.min(VIDEO_MAX_S, Number.isFinite(duration) ? Math.max(0, duration) : 0);
  const count = Math.max(1, Math.floor(length * VIDEO_FPS));
  return Array.from({ length: count }, (_, i) => i / VIDEO_FPS);
}

export interface RgbaFrame {
  data: Uint8ClampedArray;
  /** How long the frame shows, ms. */
  delay: number;
}

/** An animated GIF of same-sized frames, each with its own palette, looping for ever. */
export function encodeGif(frames: readonly RgbaFrame[], width: number, height: number): Uint8Array {
  const gif = GIFEncoder();
  for (const frame of frames) {
    const palette = quantize(frame.data, 256);
    gif.writeFrame(applyPalette(frame.data, palette), width, height, { palette, delay: frame.delay, repeat: 0 });
  }
  gif.finish();
  return gif.bytes();
}

export type BannerKind = 'gif' | 'video' | 'picture';

export function bannerKind(type: string): BannerKind {
  if (type === 'image/gif') return 'gif';
  if (type.startsWith('video/')) return 'video';
  return 'picture';
}

export class BannerTooLarge extends Error {}

/** The finished banner, or BannerTooLarge when it is over 10 MB. */
export async function makeBanner(file: File): Promise<Blob> {
  const kind = bannerKind(file.type);
  const blob = kind === 'gif' ? await gifBanner(file) : kind === 'video' ? await videoBanner(file) : await pictureBanner(file);
  if (blob.size > BANNER_MAX_BYTES) throw new BannerTooLarge('banner over 10 MB');
  return blob;
}

function bannerCanvas(): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement('canvas');
  canvas.width = BANNER_WIDTH;
  canvas.height = BANNER_HEIGHT;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no canvas');
  return [canvas, context];
}

function drawCropped(context: CanvasRenderingContext2D, source: CanvasImageSource, w: number, h: number): void {
  const box = cropBox(w, h);
  context.clearRect(0, 0, BANNER_WIDTH, BANNER_HEIGHT);
  context.drawImage(source, box.x, box.y, box.w, box.h, 0, 0, BANNER_WIDTH, BANNER_HEIGHT);
}

async function pictureBanner(file: File): Promise<Blob> {
  const picture = await createImageBitmap(file);
  const [canvas, context] = bannerCanvas();
  drawCropped(context, picture, picture.width, picture.height);
  picture.close();
  const type = file.type === 'image/png' ? 'image/png' : 'image/jpeg';
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('encode'))), type, 0.9));
}

const gifBlob = (bytes: Uint8Array) => new Blob([bytes.slice()], { type: 'image/gif' });

/** Every frame drawn over the ones before it as the GIF's disposal asks, then cut and scaled. */
async function gifBanner(file: File): Promise<Blob> {
  const parsed = parseGIF(await file.arrayBuffer());
  const frames = decompressFrames(parsed, true);
  const { width, height } = parsed.lsd;
  const whole = document.createElement('canvas');
  whole.width = width;
  whole.height = height;
  const wholeContext = whole.getContext('2d', { willReadFrequently: true });
  if (!wholeContext) throw new Error('no canvas');
  const [, context] = bannerCanvas();
  const out: RgbaFrame[] = [];
  for (const frame of frames) {
    const { left, top, width: fw, height: fh } = frame.dims;
    const before = frame.disposalType === 3 ? wholeContext.getImageData(0, 0, width, height) : null;
    const patch = document.createElement('canvas');
    patch.width = fw;
    patch.height = fh;
    patch.getContext('2d')?.putImageData(new ImageData(new Uint8ClampedArray(frame.patch), fw, fh), 0, 0);
    wholeContext.drawImage(patch, left, top);
    drawCropped(context, whole, width, height);
    out.push({ data: context.getImageData(0, 0, BANNER_WIDTH, BANNER_HEIGHT).data, delay: frame.delay || 100 });
    if (frame.disposalType === 2) wholeContext.clearRect(left, top, fw, fh);
    else if (before) wholeContext.putImageData(before, 0, 0);
  }
  return gifBlob(encodeGif(out, BANNER_WIDTH, BANNER_HEIGHT));
}

async function videoBanner(file: File): Promise<Blob> {
  const url = URL.createObjectURL(file);
  try {
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    video.src = url;
    await new Promise<void>((resolve, reject) => {
      video.onloadeddata = () => resolve();
      video.onerror = () => reject(new Error('not a video'));
    });
    const [, context] = bannerCanvas();
    const out: RgbaFrame[] = [];
    for (const time of videoFrameTimes(video.duration)) {
      await new Promise<void>((resolve) => {
        video.onseeked = () => resolve();
        video.currentTime = time;
      });
      drawCropped(context, video, video.videoWidth, video.videoHeight);
      out.push({ data: context.getImageData(0, 0, BANNER_WIDTH, BANNER_HEIGHT).data, delay: 1000 / VIDEO_FPS });
    }
    return gifBlob(encodeGif(out, BANNER_WIDTH, BANNER_HEIGHT));
  } finally {
    URL.revokeObjectURL(url);
  }
}
