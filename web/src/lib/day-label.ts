// The date over a day's messages ("28 December 2026"). The formatter is made once per language: making
// one costs far more than formatting with it.
import type { Lang } from './lang.svelte';

const formats = new Map<Lang, Intl.DateTimeFormat>();

function dayFormat(lang: Lang): Intl.DateTimeFormat {
  let format = formats.get(lang);
  if (!format) {
    format = new Intl.DateTimeFormat(lang === 'ru' ? 'ru-RU' : 'en-GB', { day: 'numeric', month: 'long', year: 'numeric' });
    formats.set(lang, format);
  }
  return format;
}

export const dayLabel = (day: number, lang: Lang): string => dayFormat(lang).format(new Date(day));

/** Makes the formatter of `lang` ahead of the first chat, while the page waits for its data. */
export function prepareDayLabels(lang: Lang): void {
  dayFormat(lang);
}
