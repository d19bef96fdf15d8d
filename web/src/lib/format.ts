import { currentLang, type Lang, tr } from './lang.svelte';

export function pluralRu(n: number, one: string, few: string, many: string): string {
  const i = Math.abs(n) % 10;
  const h = Math.abs(n) % 100;
  if (i === 1 && h !== 11) return one;
  if (i >= 2 && i <= 4 && !(h >= 12 && h <= 14)) return few;
  return many;
}

export function pluralEn(n: number, one: string, other: string): string {
  return n === 1 ? one : other;
}

export function membersWord(n: number): string {
  return currentLang() === 'en'
    ? pluralEn(n, 'member', 'members')
    : pluralRu(n, 'участник', 'участника', 'участников');
}

export function channelsWord(n: number): string {
  return currentLang() === 'en' ? pluralEn(n, 'channel', 'channels') : pluralRu(n, 'канал', 'канала', 'каналов');
}

const UNITS: Record<Lang, string[]> = {
  ru: ['Б', 'КБ', 'МБ', 'ГБ'],
  en: ['B', 'KB', 'MB', 'GB'],
};

export function formatSize(bytes: number, lang: Lang = currentLang()): string {
  const units = UNITS[lang];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  let text: string;
  if (unit === 0) text = String(value);
  else if (value < 10) text = value.toFixed(1);
  else text = String(Math.round(value));
  if (lang === 'ru') text = text.replace('.', ',');
  return `${text} ${units[unit]}`;
}

export function formatDuration(ms: number): string {
  const s = Math.max(0, Math.ceil(ms / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** Percent-decoding of a URI component, or the text unchanged when it is not validly encoded. */
export function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** Formatted message text without its formatting: spoilers hidden, white space collapsed. */
export function plainText(text: string): string {
  return text
    .replace(/\|\|[\s\S]*?\|\|/g, '▒▒▒')
    .replace(/```[a-z0-9_-]*\n?/gi, '')
    .replace(/(\*\*|__|~~|`)/g, '')
    .replace(/(^|\s)[*_](\S[\s\S]*?\S|\S)[*_](?=\s|$|[.,!?])/g, '$1$2')
    .replace(/^>\s?/gm, '')
    .replace(/\s+/g, ' ')
    .trim();
}

const PHOTO = /^📎 (SPOILER_)?.*\.(png|jpe?g|webp|gif|heic|avif)$/i;

/** One-line preview of a conversation's last message. */
export function previewText(text: string): string {
  const photo = PHOTO.exec(text);
  if (photo) return photo[1] ? tr('🖼 Фото (спойлер)', '🖼 Photo (spoiler)') : tr('🖼 Фото', '🖼 Photo');
  let t = text.startsWith('📎 SPOILER_') ? '📎 ' + text.slice('📎 SPOILER_'.length) : text;
  if (t === '🏷 Стикер') return tr('🏷 Стикер', '🏷 Sticker');
  if (t === '🔒') return tr('Недоступно на этом устройстве', 'Not available on this device');
  if (t.startsWith('📊 ')) {
    t = t.slice('📊 '.length).split('\n')[0];
    return tr('Опрос', 'Poll') + ': ' + plainText(t);
  }
  return plainText(t);
}
