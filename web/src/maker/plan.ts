// The sticker maker's rules without the page: sizes, which frames of a clip or an animation are
// kept, the quality ladder and which picked files a batch takes.
export const STICKER_SIDE = 384;
export const PREVIEW_SIDE = 144;
export const FPS = 20;
export const FRAME_MS = 1000 / FPS;
export const MAX_MOTION_S = 3;
export const MAX_BYTES = 921_600;
export const CLIP_ASK_S = 3.25;
export const BATCH_MAX = 60;
export const STILL_QUALITY = 0.88;
export const SMALL_QUALITY = 0.8;

/** Tried in order until a result fits: side, quality, frame step. */
export const LADDER = [
  { side: 384, quality: 0.62, step: 1 },
  { side: 384, quality: 0.45, step: 1 },
  { side: 384, quality: 0.4, step: 2 },
  { side: 288, quality: 0.35, step: 2 },
] as const;
export const PREVIEW_RUNG = { side: 144, quality: 0.5, step: 2 } as const;

/** A picture scaled by min(1, side ÷ longer side), each side rounded and at least 16. */
export function scaled(width: number, height: number, side: number): { width: number; height: number } {
  const k = Math.min(1, side / Math.max(width, height, 1));
  return { width: Math.max(16, Math.round(width * k)), height: Math.max(16, Math.round(height * k)) };
}

export const isVideoFile = (f: { name: string; type: string }): boolean => f.type.startsWith('video/') || /\.(mp4|webm|mov|m4v)$/i.test(f.name);
export const isPictureFile = (f: { name: string; type: string }): boolean => f.type.startsWith('image/');

/** The clip taken from a video: at most 3 s, at least 0.1 s. */
export const clipLength = (duration: number, start: number): number => Math.min(MAX_MOTION_S, Math.max(0.1, duration - start));

/** The seek times of a clip's frames: 20 per second, at least 2, never later than 0.02 s before the end. */
export function clipTimes(duration: number, start: number): number[] {
  const length = clipLength(duration, start);
  const count = Math.max(2, Math.floor(length * FPS));
  return Array.from({ length: count }, (_, i) => Math.min(start + i / FPS + 0.001, Math.max(0, duration - 0.02)));
}

/** A long video asks which part to take. */
export const asksForClip = (duration: number): boolean => duration > CLIP_ASK_S;
export const clipStartMax = (duration: number): number => Math.max(0, duration - MAX_MOTION_S);

/** "m:ss.s" of a clip edge. */
export function clipClock(seconds: number): string {
  const s = Math.max(0, seconds);
  const m = Math.floor(s / 60);
  const rest = (s - m * 60).toFixed(1).padStart(4, '0');
  return `${m}:${rest}`;
}

export interface TimedFrame<F> {
  frame: F;
  ms: number;
}

/** A decoded frame's duration: its own (100 ms when none), at least 20 ms. */
export const frameDuration = (ms: number | null | undefined): number => Math.max(20, ms && ms > 0 ? ms : 100);

/**
 * The frames of a decoded animation up to 3 s of playing time, kept at least 50 ms apart: a skipped
 * frame's time goes to the kept frame before it.
 */
export function keepFrames<F>(frames: readonly { frame: F; ms: number | null }[]): TimedFrame<F>[] {
  const kept: TimedFrame<F>[] = [];
  let played = 0;
  for (const f of frames) {
    if (played >= MAX_MOTION_S * 1000) break;
    const ms = frameDuration(f.ms);
    played += ms;
    const last = kept.at(-1);
    if (last && last.ms < FRAME_MS) last.ms += ms;
    else kept.push({ frame: f.frame, ms });
  }
  return kept;
}

/** Every `step`-th frame, carrying the time of the frames it replaces. */
export function stepFrames<F>(frames: readonly TimedFrame<F>[], step: number): TimedFrame<F>[] {
  if (step <= 1) return frames.map((f) => ({ ...f }));
  const out: TimedFrame<F>[] = [];
  for (let i = 0; i < frames.length; i += step) {
    const group = frames.slice(i, i + step);
    out.push({ frame: group[0].frame, ms: group.reduce((n, f) => n + f.ms, 0) });
  }
  return out;
}

/** The files a batch takes: images and videos only, the first 60. */
export const batchFiles = <F extends { name: string; type: string }>(files: readonly F[]): F[] =>
  files.filter((f) => isPictureFile(f) || isVideoFile(f)).slice(0, BATCH_MAX);

/** The errors shown after a batch: at most three, named by file when several files were given. */
export function batchErrors(errors: readonly { name: string; text: string }[], several: boolean): string[] {
  return errors.slice(0, 3).map((e) => (several ? `${e.name}: ${e.text}` : e.text));
}

export type MakerErrorCode = 'stk_open' | 'stk_big' | 'stk_video';

export const MAKER_TEXTS: Record<MakerErrorCode, string> = {
  stk_open: 'Не удалось открыть файл — подойдут PNG, JPG, GIF, WebP, MP4 и WebM',
  stk_big: 'Стикер великоват даже после сжатия — возьмите отрывок короче или проще',
  stk_video: 'Этот браузер не умеет делать стикеры из видео — откройте Brelk на компьютере или в Chrome на Android',
};

/** A page error in the coded form, read by the page's error classifier like the back end's. */
export const makerError = (code: MakerErrorCode): string => `code:${code}: ${MAKER_TEXTS[code]}`;
