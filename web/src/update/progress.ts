// Download progress of the update panel: percentage, sizes, speed and time left.
import type { Lang } from '../lib/lang.svelte';

export const percentOf = (done: number, total: number | null) =>
  total ? Math.min(100, Math.round((done / total) * 100)) : 0;

const MB = 1_048_576;
export const megabytes = (bytes: number) => (bytes / MB).toFixed(1);

export function metaLine(done: number, total: number | null, lang: Lang): string {
  const pct = `${percentOf(done, total)}%`;
  if (!total) return pct;
  return `${pct} · ${megabytes(done)} / ${megabytes(total)} ${lang === 'en' ? 'MB' : 'МБ'}`;
}

/** Download speed as an average over at least 0.8 s, smoothed 0.6/0.4. */
export class SpeedMeter {
  speed = 0;
  private measured = false;
  private sample: { at: number; done: number } | null = null;

  observe(done: number, now: number): void {
    if (!this.sample) {
      this.sample = { at: now, done };
      return;
    }
    const secs = (now - this.sample.at) / 1000;
    if (secs < 0.8) return;
    const rate = (done - this.sample.done) / secs;
    this.speed = this.measured ? this.speed * 0.6 + rate * 0.4 : rate;
    this.measured = true;
    this.sample = { at: now, done };
  }

  reset(): void {
    this.speed = 0;
    this.measured = false;
    this.sample = null;
  }
}

/** Seconds left, or null when unknown. */
export function remainingSecs(done: number, total: number | null, speed: number): number | null {
  if (!(speed > 0) || !total) return null;
  return Math.max(0, Math.round((total - done) / speed));
}

export function etaText(secs: number | null, lang: Lang): string {
  if (!secs) return '';
  if (secs >= 60) return `≈ ${Math.ceil(secs / 60)}${lang === 'en' ? ' min' : ' мин'}`;
  return `≈ ${secs}${lang === 'en' ? ' s' : ' с'}`;
}

export function speedLine(speed: number, eta: string, lang: Lang): string {
  if (!(speed > 0)) return '';
  const text = `${megabytes(speed)} ${lang === 'en' ? 'MB/s' : 'МБ/с'}`;
  return eta ? `${text} · ${eta}` : text;
}
