import { describe, expect, it } from 'vitest';
import { dayLabel, prepareDayLabels } from './day-label';

describe('the date over a day of messages', () => {
  const day = Date.UTC(2026, 11, 28, 12);
  it.each([
    ['en', 'en-GB'],
    ['ru', 'ru-RU'],
  ] as const)('in %s is the long date of the locale', (lang, locale) => {
    const expected = new Date(day).toLocaleDateString(locale, { day: 'numeric', month: 'long', year: 'numeric' });
    expect(dayLabel(day, lang)).toBe(expected);
    prepareDayLabels(lang);
    expect(dayLabel(day, lang)).toBe(expected);
  });
});
