// Making one sticker in the page: videos and animated pictures become animated WebP written frame by
// frame, other pictures a still WebP; each with a small preview.
import { animatedWebp, hasTransparency, imageChunks, type AnimatedFrame } from './webp';
import {
  clipTimes, FRAME_MS, isVideoFile, keepFrames, LADDER, makerError, MAX_BYTES, PREVIEW_RUNG, PREVIEW_SIDE, scaled, SMALL_QUALITY, STICKER_SIDE, STILL_QUALITY, stepFrames,
  type TimedFrame,
} from './plan';

export interface Sticker {
  full: Blob;
  small: Blob | null;
  width: number;
  height: number;
  animated: boolean;
}

type Drawable = CanvasImageSource & { width?: number; height?: number; videoWidth?: number; videoHeight?: number; displayWidth?: number; displayHeight?: number };

const sizeOf = (d: Drawable) => ({
  width: Number(d.displayWidth ?? d.videoWidth ?? d.width ?? 0),
  height: Number(d.displayHeight ?? d.videoHeight ?? d.height ?? 0),
});

function canvas(width: number, height: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  return c;
}

const toBlob = (c: HTMLCanvasElement, type: string, quality: number) =>
  new Promise<Blob>((done, fail) => c.toBlob((b) => (b ? done(b) : fail(new Error('encode'))), type, quality));

/** A drawn copy of a source at a size, so it outlives the decoder's frame. */
function snapshot(source: Drawable, width: number, height: number): HTMLCanvasElement {
  const c = canvas(width, height);
  const ctx = c.getContext('2d')!;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(source, 0, 0, width, height);
  return c;
}

let webpOk: boolean | null = null;
/** Whether the browser encodes WebP, tested once on a 2 by 2 canvas. */
export async function canEncodeWebp(): Promise<boolean> {
  if (webpOk === null) {
    try {
      webpOk = (await toBlob(canvas(2, 2), 'image/webp', 0.8)).type === 'image/webp';
    } catch {
      webpOk = false;
    }
  }
  return webpOk;
}

async function stillWebp(source: Drawable, side: number, quality: number): Promise<{ blob: Blob; width: number; height: number }> {
  const size = scaled(sizeOf(source).width, sizeOf(source).height, side);
  return { blob: await toBlob(snapshot(source, size.width, size.height), 'image/webp', quality), ...size };
}

async function encodeFrames(frames: readonly TimedFrame<HTMLCanvasElement>[], rung: { side: number; quality: number; step: number }) {
  const first = frames[0].frame;
  const size = scaled(first.width, first.height, rung.side);
  const out: AnimatedFrame[] = [];
  for (const f of stepFrames(frames, rung.step)) {
    const still = await toBlob(snapshot(f.frame, size.width, size.height), 'image/webp', rung.quality);
    out.push({ chunks: imageChunks(new Uint8Array(await still.arrayBuffer())), durationMs: f.ms });
  }
  return { bytes: animatedWebp(out, size.width, size.height), alpha: out.some((f) => hasTransparency(f.chunks)), ...size };
}

async function animated(frames: TimedFrame<HTMLCanvasElement>[]): Promise<Sticker> {
  for (const rung of LADDER) {
    const made = await encodeFrames(frames, rung);
    if (made.bytes.length <= MAX_BYTES) {
      const small = await encodeFrames(frames, PREVIEW_RUNG);
      return { full: new Blob([made.bytes as BlobPart], { type: 'image/webp' }), small: new Blob([small.bytes as BlobPart], { type: 'image/webp' }), width: made.width, height: made.height, animated: true };
    }
  }
  throw makerError('stk_big');
}

function loadVideo(file: Blob): Promise<HTMLVideoElement> {
  return new Promise((done, fail) => {
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    const timer = setTimeout(() => fail(makerError('stk_open')), 15_000);
    video.onloadeddata = () => {
      clearTimeout(timer);
      if (!video.videoWidth) fail(makerError('stk_open'));
      else done(video);
    };
    video.onerror = () => {
      clearTimeout(timer);
      fail(makerError('stk_open'));
    };
    video.src = URL.createObjectURL(file);
  });
}

function seek(video: HTMLVideoElement, time: number): Promise<void> {
  return new Promise((done) => {
    const timer = setTimeout(done, 1500);
    video.onseeked = () => {
      clearTimeout(timer);
      done();
    };
    video.currentTime = time;
  });
}

async function fromVideo(file: File, start: number): Promise<Sticker> {
  if (!(await canEncodeWebp())) throw makerError('stk_video');
  const video = await loadVideo(file);
  try {
    const size = scaled(video.videoWidth, video.videoHeight, STICKER_SIDE);
    const frames: TimedFrame<HTMLCanvasElement>[] = [];
    for (const t of clipTimes(video.duration, start)) {
      await seek(video, t);
      frames.push({ frame: snapshot(video, size.width, size.height), ms: FRAME_MS });
    }
    return await animated(frames);
  } finally {
    URL.revokeObjectURL(video.src);
  }
}

interface DecoderLike {
  tracks: { ready: Promise<unknown>; selectedTrack?: { frameCount: number } | null };
  decode(o: { frameIndex: number }): Promise<{ image: Drawable & { duration?: number | null; close(): void } }>;
  close(): void;
}

async function decodedFrames(file: File): Promise<TimedFrame<HTMLCanvasElement>[] | null> {
  const Decoder = (globalThis as unknown as { ImageDecoder?: { new (o: unknown): DecoderLike; isTypeSupported(t: string): Promise<boolean> } }).ImageDecoder;
  if (!Decoder || !(await Decoder.isTypeSupported(file.type).catch(() => false))) return null;
  const decoder = new Decoder({ data: await file.arrayBuffer(), type: file.type });
  try {
    await decoder.tracks.ready;
    const count = decoder.tracks.selectedTrack?.frameCount ?? 1;
    if (count < 2) return null;
    const raw: { frame: HTMLCanvasElement; ms: number | null }[] = [];
    let played = 0;
    for (let i = 0; i < count && played < 3000; i++) {
      const { image } = await decoder.decode({ frameIndex: i });
      const ms = image.duration ? image.duration / 1000 : null;
      const size = sizeOf(image);
      raw.push({ frame: snapshot(image, size.width, size.height), ms });
      played += Math.max(20, ms || 100);
      image.close();
    }
    return keepFrames(raw);
  } finally {
    decoder.close();
  }
}

async function still(file: File): Promise<Sticker> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw makerError('stk_open');
  }
  try {
    const full = await stillWebp(bitmap, STICKER_SIDE, STILL_QUALITY);
    const small = await stillWebp(bitmap, PREVIEW_SIDE, SMALL_QUALITY);
    return { full: full.blob, small: small.blob, width: full.width, height: full.height, animated: false };
  } finally {
    bitmap.close();
  }
}

/** One sticker from a picked file; `start` is the clip start of a video in seconds. */
export async function makeSticker(file: File, start = 0): Promise<Sticker> {
  if (isVideoFile(file)) return fromVideo(file, start);
  const moving = /^image\/(gif|webp|png|avif|apng)$/.test(file.type) && (await canEncodeWebp()) ? await decodedFrames(file).catch(() => null) : null;
  if (moving) return animated(moving);
  if (file.type === 'image/gif' && !(await decodableGif(file))) {
    if (file.size > MAX_BYTES) throw makerError('stk_big');
    const bitmap = await createImageBitmap(file).catch(() => null);
    const size = bitmap ? scaled(bitmap.width, bitmap.height, STICKER_SIDE) : { width: STICKER_SIDE, height: STICKER_SIDE };
    bitmap?.close();
    return { full: file, small: null, ...size, animated: true };
  }
  return still(file);
}

async function decodableGif(file: File): Promise<boolean> {
  const Decoder = (globalThis as unknown as { ImageDecoder?: { isTypeSupported(t: string): Promise<boolean> } }).ImageDecoder;
  return !!Decoder && (await Decoder.isTypeSupported(file.type).catch(() => false));
}

/** A video's length in seconds, for the clip chooser. */
export async function videoDuration(file: File): Promise<number> {
  const video = await loadVideo(file);
  URL.revokeObjectURL(video.src);
  return Number.isFinite(video.duration) ? video.duration : 0;
}
