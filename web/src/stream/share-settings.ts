// The stream preferences: modes, what a start asks for, quality changes and the settings' summary.
import { pluralRu } from '../lib/format';
import type { Text } from '../lib/lang.svelte';

export type StreamMode = 'game' | 'text' | 'custom';
export type Resolution = '720' | '1080' | '1440' | 'source';

export interface StreamPrefs {
  mode?: unknown;
  text?: unknown;
  res?: unknown;
  fps?: unknown;
  audio?: unknown;
}

export const RESOLUTIONS: readonly Resolution[] = ['720', '1080', '1440', 'source'];
export const CUSTOM_RATES: readonly number[] = [15, 30, 60];

export function modeOf(p: StreamPrefs): StreamMode {
  if (p.mode === 'game' || p.mode === 'text' || p.mode === 'custom') return p.mode;
  return p.text === true ? 'text' : 'custom';
}

export const resOf = (p: StreamPrefs): Resolution => (RESOLUTIONS.includes(p.res as Resolution) ? (p.res as Resolution) : '1080');
export const rateOf = (p: StreamPrefs): number => (CUSTOM_RATES.includes(p.fps as number) ? (p.fps as number) : 60);

export const MODES: ReadonlyArray<{ id: StreamMode; name: Text; hint: Text }> = [
  { id: 'game', name: ['Игры', 'Games'], hint: ['Более плавное видео (1440p, 60 к/с)', 'Smoother video (1440p, 60 fps)'] },
  { id: 'text', name: ['Демонстрация экрана', 'Screen share'], hint: ['Более чёткий текст (Источник, 15 к/с)', 'Sharper text (Source, 15 fps)'] },
  { id: 'custom', name: ['Пользовательские', 'Custom'], hint: ['Своё разрешение и частота кадров', 'Your own resolution and frame rate'] },
];

export const resolutionText = (res: Resolution): Text => (res === 'source' ? ['Источник', 'Source'] : `${res}p`);

/** Height (0: the source's) and frame rate of a mode; `text` marks the fine-detail content. */
export function modeLimits(mode: StreamMode, p: StreamPrefs): { maxHeight: number; fps: number; text: boolean } {
  if (mode === 'game') return { maxHeight: 1440, fps: 60, text: false };
  if (mode === 'text') return { maxHeight: 0, fps: 15, text: true };
  const res = resOf(p);
  return { maxHeight: res === 'source' ? 0 : Number(res), fps: rateOf(p), text: false };
}

export interface PickedSource {
  id: number;
  title?: string;
}

/** The arguments of `brelk_screen_start` for the chosen source, tab, mode and sound. */
export function startArguments(source: PickedSource, windowTab: boolean, mode: StreamMode, p: StreamPrefs, audio: boolean, audioAvailable: boolean, ru: boolean) {
  const limits = modeLimits(mode, p);
  return {
    sourceId: source.id,
    window: windowTab,
    fps: limits.fps,
    maxHeight: limits.maxHeight,
    title: source.title || (ru ? 'Экран' : 'Screen'),
    text: limits.text,
    audio: audioAvailable ? audio : false,
  };
}

/** A running share's new limits from the preferences: the text mode keeps at most 30 frames a second. */
export function qualityFromPrefs(p: StreamPrefs): { maxHeight: number; fps: number } {
  const res = resOf(p);
  const fps = typeof p.fps === 'number' && p.fps > 0 ? p.fps : 60;
  return { maxHeight: res === 'source' ? 0 : Number(res), fps: p.text === true ? Math.min(30, fps) : fps };
}

/** The settings' summary of the default quality. */
export function qualitySummary(p: StreamPrefs): Text {
  const res = resOf(p);
  const { fps } = qualityFromPrefs(p);
  const cap = p.text === true ? 3 : 6;
  const ru = res === 'source' ? 'исходное' : `${res}p`;
  const en = res === 'source' ? 'native' : `${res}p`;
  return [
    `Получится ${ru} · ${fps} к/с, не больше ${cap} Мбит/с. Зрители смотрят миниатюры в низком качестве, а при приближении получают полный кадр.`,
    `You’ll stream ${en} · ${fps} fps, at most ${cap} Mbps. Viewers get low-quality thumbnails and the full frame when they zoom in.`,
  ];
}

export function countText(n: number, windows: boolean): Text {
  const ru = windows
    ? pluralRu(n, 'окно найдено', 'окна найдено', 'окон найдено')
    : pluralRu(n, 'экран найден', 'экрана найдено', 'экранов найдено');
  const en = windows ? (n === 1 ? 'window found' : 'windows found') : n === 1 ? 'screen found' : 'screens found';
  return [`${n} ${ru}`, `${n} ${en}`];
}
