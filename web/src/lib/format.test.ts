import { afterEach, describe, expect, it } from 'vitest';
import { channelsWord, formatDuration, formatSize, membersWord, pluralEn, pluralRu, previewText, safeDecode } from './format';
import { autoLang, localize, setLang } from './lang.svelte';
import { kitText, uiText } from './texts';

afterEach(() => setLang('ru'));

describe('plurals', () => {
  it.each([
    [1, 'one'], [2, 'few'], [5, 'many'], [11, 'many'], [12, 'many'],
    [21, 'one'], [22, 'few'], [111, 'many'], [112, 'many'], [0, 'many'], [14, 'many'], [104, 'few'],
  ])('pluralRu(%i) is %s', (n, form) => {
    expect(pluralRu(n, 'one', 'few', 'many')).toBe(form);
  });
  it.each([[0, 'other'], [1, 'one'], [2, 'other']])('pluralEn(%i) is %s', (n, form) => {
    expect(pluralEn(n, 'one', 'other')).toBe(form);
  });
  it('members and channels words follow the language and the count', () => {
    expect([1, 2, 5, 21].map((n) => `${n} ${membersWord(n)}, ${channelsWord(n)}`)).toEqual([
      '1 участник, канал', '2 участника, канала', '5 участников, каналов', '21 участник, канал',
    ]);
    expect(membersWord(3)).toBe('участника');
    setLang('en');
    expect(membersWord(1)).toBe('member');
  });
});

describe('formatSize', () => {
  it.each([
    [512, '512 B', '512 Б'],
    [1023, '1023 B', '1023 Б'],
    [1024, '1.0 KB', '1,0 КБ'],
    [1536, '1.5 KB', '1,5 КБ'],
    [10485760, '10 MB', '10 МБ'],
    [1099511627776, '1024 GB', '1024 ГБ'],
  ])('%i', (n, en, ru) => {
    expect(formatSize(n, 'en')).toBe(en);
    expect(formatSize(n, 'ru')).toBe(ru);
  });
});

it.each([[0, '0:00'], [61001, '1:02'], [3600000, '60:00'], [-5, '0:00'], [999, '0:01']])(
  'formatDuration(%i) = %s',
  (ms, text) => expect(formatDuration(ms)).toBe(text),
);

describe('previewText', () => {
  it.each([
    ['📎 SPOILER_cat.JPG', '🖼 Фото (спойлер)', '🖼 Photo (spoiler)'],
    ['📎 cat.webp', '🖼 Фото', '🖼 Photo'],
    ['📎 report.pdf', '📎 report.pdf', '📎 report.pdf'],
    ['📎 SPOILER_report.pdf', '📎 report.pdf', '📎 report.pdf'],
    ['🏷 Стикер', '🏷 Стикер', '🏷 Sticker'],
    ['🔒', 'Недоступно на этом устройстве', 'Not available on this device'],
    ['📊 **Lunch?**\npizza\nsushi', 'Опрос: Lunch?', 'Poll: Lunch?'],
    ['hello   **big**\n world', 'hello big world', 'hello big world'],
  ])('%j', (text, ru, en) => {
    expect(previewText(text)).toBe(ru);
    setLang('en');
    expect(previewText(text)).toBe(en);
  });
});

it('safeDecode keeps invalid encodings', () => {
  expect(safeDecode('a%20b')).toBe('a b');
  expect(safeDecode('100%')).toBe('100%');
});

describe('languages', () => {
  it.each([
    [['uk-UA', 'en-US'], 'ru'],
    [['en-US', 'de-DE'], 'en'],
    [['KK'], 'ru'],
    [[], 'en'],
  ])('auto for %j is %s', (langs, lang) => {
    expect(autoLang(langs, undefined)).toBe(lang);
  });
  it('uses the single language when the list is empty', () => {
    expect(autoLang([], 'be-BY')).toBe('ru');
  });
  it('localize picks by language and keeps plain strings', () => {
    expect(localize(['да', 'yes'])).toBe('да');
    expect(localize('Brelk')).toBe('Brelk');
    setLang('en');
    expect(localize(['да', 'yes'])).toBe('yes');
    expect(localize('Brelk')).toBe('Brelk');
    expect(uiText('app')).toBe('Zorv Brelk');
    expect(uiText('home')).toBe('Messages');
  });
});

it('kit texts follow setLang', () => {
  setLang('en');
  expect(kitText('minimize')).toBe('Minimize');
  setLang('ru');
  expect(kitText('retry')).toBe('Повторить');
});

it('has the full text tables', async () => {
  const { uiTexts, kitTexts } = await import('./texts');
  expect(Object.keys(uiTexts)).toHaveLength(137);
  expect(Object.keys(kitTexts)).toHaveLength(13);
});
