// Voice messages and video notes without the page: the recorder's container, the file's name, the
// level and waveform, the press gesture of the recording button and the video note's square.
import type { Lang } from '../lib/lang.svelte';

export type RecMode = 'audio' | 'video';

export const TAP_MS = 190;
export const PRESS_GAP_MS = 400;
export const VOICE_MAX_MS = 900_000;
export const NOTE_MAX_MS = 60_000;
export const MIN_RECORDING_MS = 600;
export const LEVEL_EVERY_MS = 50;
export const WAVEFORM_POINTS = 64;
export const NOTE_SIDE = 640;
export const AUDIO_BITS = 64_000;
export const VIDEO_BITS = 1_800_000;
export const CHUNK_MS = 250;

export const AUDIO_TYPES = ['audio/mp4;codecs=mp4a.40.2', 'audio/mp4', 'audio/webm;codecs=opus', 'audio/webm', 'audio/ogg;codecs=opus'];
export const VIDEO_TYPES = ['video/mp4;codecs=avc1.42E01E,mp4a.40.2', 'video/mp4;codecs=avc1,mp4a', 'video/mp4', 'video/webm;codecs=vp8,opus', 'video/webm'];

export const storedMode = (text: string | null): RecMode => (text === 'video' ? 'video' : 'audio');

/** The first container the recorder supports, or null when it supports none. */
export function pickContainer(mode: RecMode, supported: (type: string) => boolean): string | null {
  return (mode === 'audio' ? AUDIO_TYPES : VIDEO_TYPES).find(supported) ?? null;
}

/** The file's type without parameters. */
export const bareType = (type: string): string => type.split(';')[0].trim();

export function recordingExtension(type: string): string {
  if (type.includes('mp4')) return type.startsWith('video/') ? 'mp4' : 'm4a';
  if (type.includes('ogg')) return 'ogg';
  return 'webm';
}

export function recordingName(mode: RecMode, type: string): string {
  return `${mode === 'audio' ? 'Голосовое сообщение' : 'Видеосообщение'}.${recordingExtension(type)}`;
}

/** The microphone level of one analyser window: its RMS times 4, at most 1. */
export function levelOf(samples: ArrayLike<number>): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  return Math.min(1, Math.sqrt(sum / samples.length) * 4);
}

/** 64 values from 0 to 1024: the peak of each of 64 equal runs, relative to the largest (at least 0.05). */
export function waveformOf(levels: readonly number[]): number[] {
  const peaks = Array.from({ length: WAVEFORM_POINTS }, (_, i) => {
    const from = Math.floor((i * levels.length) / WAVEFORM_POINTS);
    const to = Math.max(from + 1, Math.floor(((i + 1) * levels.length) / WAVEFORM_POINTS));
    let peak = 0;
    for (let j = from; j < to && j < levels.length; j++) peak = Math.max(peak, levels[j]);
    return peak;
  });
  const top = Math.max(0.05, ...peaks);
  return peaks.map((p) => Math.round(Math.min(1, p / top) * 1024));
}

export const tooShort = (ms: number): boolean => ms < MIN_RECORDING_MS;
export const limitOf = (mode: RecMode): number => (mode === 'audio' ? VOICE_MAX_MS : NOTE_MAX_MS);

/** The extra of a finished recording as `brelk_send_file` takes it. */
export function recordingExtra(mode: RecMode, durationMs: number, waveform: number[]): Record<string, unknown> {
  const duration = Math.max(0, Math.round(durationMs));
  return mode === 'audio' ? { voice: { duration, waveform } } : { note: { duration, w: NOTE_SIDE, h: NOTE_SIDE } };
}

export function modeHint(mode: RecMode, lang: Lang): string {
  if (mode === 'video') {
    return lang === 'en' ? 'Video mode: hold to record. Tap to switch to voice' : 'Сейчас видео: удерживайте, чтобы записать. Нажатие переключит на голосовое';
  }
  return lang === 'en' ? 'Voice mode: hold to record. Tap to switch to video' : 'Сейчас голосовое: удерживайте, чтобы записать. Нажатие переключит на видео';
}

export type ReleaseOutcome = 'cancel' | 'lock' | 'send';

export interface Release {
  dx: number;
  dy: number;
  /** Speeds in pixels per second, positive to the left and up. */
  leftSpeed: number;
  upSpeed: number;
  mouse: boolean;
  insideBox: boolean;
  mode: RecMode;
}

/** What a release of the held button does with a running recording. */
export function releaseOutcome(r: Release): ReleaseOutcome {
  const left = -r.dx;
  const up = -r.dy;
  const horizontal = Math.abs(r.dx) > Math.abs(r.dy);
  if (left > 100 || (horizontal && r.leftSpeed > 400)) return 'cancel';
  if (up > 60 || r.upSpeed > 400) return 'lock';
  if (r.mouse && !r.insideBox && r.mode === 'audio') return 'cancel';
  return 'send';
}

/** While held: far enough left cancels at once, far enough up locks. */
export function dragOutcome(dx: number, dy: number): 'cancel' | 'lock' | null {
  if (-dx > 150) return 'cancel';
  if (-dy > 110) return 'lock';
  return null;
}

/** The square cut from the centre of a camera picture at a zoom, moved by a pan of −1..1 per axis. */
export function noteCrop(width: number, height: number, zoom: number, panX = 0, panY = 0): { x: number; y: number; side: number } {
  const side = Math.min(width, height) / Math.max(zoom, 0.01);
  const cover = Math.min(side, Math.min(width, height));
  const room = { x: Math.max(0, (width - cover) / 2), y: Math.max(0, (height - cover) / 2) };
  return { x: room.x + panX * room.x, y: room.y + panY * room.y, side: cover };
}

/** One frame's step of a value towards its target. */
export const approach = (value: number, target: number, share: number): number => value + (target - value) * share;
