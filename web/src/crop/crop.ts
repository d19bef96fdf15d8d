// The crop editor's geometry and output rules without the page.
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 5;
export const WHEEL_STEP = 1.08;
export const KEY_ZOOM = 1.1;
export const STILL_JPEG_QUALITY = 0.92;
export const GIF_MAX_MS = 10_000;
export const GIF_MAX_FRAMES = 300;
export const VIDEO_FPS = 12;
export const VIDEO_FRAME_MS = 83;
export const VIDEO_MAX_S = 10;

export type Shape = 'circle' | 'rect';
export type Animation = 'gif' | 'video' | null;

export interface CropRequest {
  url: string;
  /** The chosen file itself: the page may not fetch its object URL (only show it). */
  file: Blob;
  name: string;
  type: string;
  shape: Shape;
  size: number;
  aspect: number;
  title: string | null;
  animation: Animation;
}

/** The frame on screen: 420 wide for wide targets, otherwise 320 by 320. */
export const frameSize = (aspect: number): { width: number; height: number } =>
  aspect > 1 ? { width: 420, height: Math.round(420 / aspect) } : { width: 320, height: 320 };

/** The still result's size. */
export const stillSize = (size: number, aspect: number): { width: number; height: number } => ({ width: size, height: Math.round(size / aspect) });

/** The animated result's size: 600 wide for wide targets, otherwise 256. */
export const animatedSize = (aspect: number): { width: number; height: number } => {
  const width = aspect > 1 ? 600 : 256;
  return { width, height: Math.round(width / aspect) };
};

export const clampZoom = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

/** The picture's scale to cover the frame at zoom 1. */
export const coverScale = (pic: { width: number; height: number }, frame: { width: number; height: number }): number =>
  Math.max(frame.width / pic.width, frame.height / pic.height);

/** The offset of the picture's centre from the frame's, clamped so the frame stays covered. */
export function clampOffset(x: number, y: number, pic: { width: number; height: number }, frame: { width: number; height: number }, zoom: number): { x: number; y: number } {
  const k = coverScale(pic, frame) * zoom;
  const maxX = Math.max(0, (pic.width * k - frame.width) / 2);
  const maxY = Math.max(0, (pic.height * k - frame.height) / 2);
  return { x: Math.min(maxX, Math.max(-maxX, x)), y: Math.min(maxY, Math.max(-maxY, y)) };
}

/** The part of the picture inside the frame, in picture pixels. */
export function sourceRect(pic: { width: number; height: number }, frame: { width: number; height: number }, zoom: number, offset: { x: number; y: number }) {
  const k = coverScale(pic, frame) * zoom;
  const width = frame.width / k;
  const height = frame.height / k;
  return { x: pic.width / 2 - offset.x / k - width / 2, y: pic.height / 2 - offset.y / k - height / 2, width, height };
}

/** GIF and video sources count as PNG for a still result; PNG and WebP stay PNG, the rest JPEG. */
export function stillType(type: string, animation: Animation): 'image/png' | 'image/jpeg' {
  if (animation || type === 'image/gif' || type.startsWith('video/')) return 'image/png';
  return type === 'image/png' || type === 'image/webp' ? 'image/png' : 'image/jpeg';
}

export const renamed = (name: string, ext: string): string => (/\.[^./]*$/.test(name) ? name.replace(/\.[^./]*$/, ext) : name + ext);

/** A GIF frame's delay: 100 ms when it has none, at least 20 ms. */
export const gifDelay = (ms: number | null | undefined): number => (ms && ms > 0 ? Math.max(20, ms) : 100);

/** The frames of a GIF kept: those starting within the first 10 s, 300 at most. */
export function keptGifFrames(delays: readonly (number | null)[]): number {
  let start = 0;
  let kept = 0;
  for (const d of delays) {
    if (start >= GIF_MAX_MS || kept >= GIF_MAX_FRAMES) break;
    kept++;
    start += gifDelay(d);
  }
  return kept;
}

/** The seek times of a video turned into a GIF: 12 per second of the chosen part (as far as the video
 * goes) from its start, 2 to 120 frames. */
export function videoFrameTimes(start: number, length: number, duration: number): number[] {
  const part = Math.min(length, VIDEO_MAX_S, Math.max(0, duration - start));
  const count = Math.max(2, Math.min(Math.round(part * VIDEO_FPS), 120));
  return Array.from({ length: count }, (_, i) => Math.min(start + i / VIDEO_FPS, Math.max(0, duration - 0.05)));
}

/** Keyboard: arrows move by 5 (20 with Shift), "+", "=" and "-" zoom by 1.1. */
export function keyMove(key: string, shift: boolean): { dx: number; dy: number; zoom: number } | null {
  const step = shift ? 20 : 5;
  const moves: Record<string, { dx: number; dy: number; zoom: number }> = {
    ArrowLeft: { dx: -step, dy: 0, zoom: 1 },
    ArrowRight: { dx: step, dy: 0, zoom: 1 },
    ArrowUp: { dx: 0, dy: -step, zoom: 1 },
    ArrowDown: { dx: 0, dy: step, zoom: 1 },
    '+': { dx: 0, dy: 0, zoom: KEY_ZOOM },
    '=': { dx: 0, dy: 0, zoom: KEY_ZOOM },
    '-': { dx: 0, dy: 0, zoom: 1 / KEY_ZOOM },
  };
  return moves[key] ?? null;
}
