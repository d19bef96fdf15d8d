// How attachment sizes read in the media panel, and the byte count of a snapshot file.
import type { Lang } from '../lib/lang.svelte';

const UNITS: Record<Lang, readonly string[]> = { ru: ['Б', 'КБ', 'МБ', 'ГБ'], en: ['B', 'KB', 'MB', 'GB'] };

/** The media panel's sizes: bytes, whole kilobytes (at least 1), or megabytes with one decimal. */
export function panelSizeText(bytes: number, lang: Lang): string {
  const [b, kb, mb] = UNITS[lang];
  if (bytes < 1024) return `${Math.max(0, Math.round(bytes))} ${b}`;
  if (bytes < 1024 * 1024) return `${Math.max(1, Math.round(bytes / 1024))} ${kb}`;
  const shown = (bytes / (1024 * 1024)).toFixed(1);
  return `${lang === 'ru' ? shown.replace('.', ',') : shown} ${mb}`;
}

/** The size a snapshot file carries: `bytes`, else a numeric `size`. */
export function fileBytes(file: { bytes?: unknown; size?: unknown } | null | undefined): number {
  if (typeof file?.bytes === 'number' && Number.isFinite(file.bytes)) return file.bytes;
  if (typeof file?.size === 'number' && Number.isFinite(file.size)) return file.size;
  return 0;
}
