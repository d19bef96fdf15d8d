import { describe, expect, it } from 'vitest';
import { megabytes, progressView, splashLang, statusText, tips } from './texts';

describe('splash texts', () => {
  it.each([
    [undefined, 'ru'], ['ru-RU', 'ru'], ['RU', 'ru'], ['en-US', 'en'], ['uk-UA', 'en'],
  ])('language of %s is %s', (nav, lang) => expect(splashLang(nav)).toBe(lang));

  it('downloading switches to the versioned form once a version is known', () => {
    expect(statusText('downloading', '', 'ru')).toBe('Скачиваем обновление…');
    expect(statusText('downloading', '0.6.0', 'ru')).toBe('Скачиваем Brelk 0.6.0…');
    expect(statusText('downloading', '0.6.0', 'en')).toBe('Downloading Brelk 0.6.0…');
    expect(statusText('done', '', 'ru')).toBeNull();
  });

  it.each([
    [12_900_000, null, '', 'ru', 'Скачиваем · 12.3 МБ', null],
    [200_000_000, null, '', 'en', 'Downloading · 191 MB', null],
    [50, 200, '0.6.0', 'ru', 'Скачиваем Brelk 0.6.0 · 25%', 25],
    [1, 3, '', 'en', 'Downloading update · 33%', 33],
  ] as const)('progress %i of %s', (done, total, version, lang, text, percent) => {
    expect(progressView(done, total, version, lang)).toEqual({ text, percent });
  });

  it('megabytes keep one decimal up to 100 MB', () => {
    expect(megabytes(104_857_600)).toBe('100.0');
    expect(megabytes(104_857_601)).toBe('100');
  });

  it('has seven tips', () => expect(tips('')).toHaveLength(7));
});
