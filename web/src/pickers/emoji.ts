// The emoji picker's table, search and recents without the page.
export interface EmojiEntry {
  emoji: string;
  /** Index into CATEGORIES. */
  cat: number;
  en: string;
  ru: string;
  codes: string[];
  keys: string[];
}

export const CATEGORIES = [
  { icon: '😀', ru: 'Смайлики и эмоции', en: 'Smileys & emotion' },
  { icon: '👋', ru: 'Люди', en: 'People' },
  { icon: '🐻', ru: 'Животные и природа', en: 'Animals & nature' },
  { icon: '🍔', ru: 'Еда и напитки', en: 'Food & drink' },
  { icon: '✈️', ru: 'Путешествия и места', en: 'Travel & places' },
  { icon: '⚽', ru: 'Занятия', en: 'Activities' },
  { icon: '💡', ru: 'Предметы', en: 'Objects' },
  { icon: '💕', ru: 'Символы', en: 'Symbols' },
  { icon: '🏁', ru: 'Флаги', en: 'Flags' },
] as const;

export const RECENT_MAX = 32;
export const RECENT_SHOWN = 24;
export const SEARCH_SHOWN = 160;
export const SUGGESTIONS = 8;
export const DEFAULT_RECENT = ['👍', '❤️', '😂', '🔥', '😮', '😢', '🎉', '👀'];

/** The query as searched: trimmed, lower-cased, without surrounding colons. */
export const normaliseQuery = (q: string): string => q.trim().toLowerCase().replace(/^:+|:+$/g, '');

export function emojiScore(e: EmojiEntry, q: string): number {
  if (!q) return 0;
  const names = `${e.en} ${e.ru}`.toLowerCase();
  if (e.codes.some((c) => c === q)) return 100;
  if (e.codes.some((c) => c.startsWith(q))) return 80;
  if (names.startsWith(q)) return 70;
  if (names.split(/[\s\-_,.:()]+/).some((w) => w.startsWith(q))) return 60;
  if (e.keys.some((k) => k.toLowerCase().startsWith(q))) return 40;
  if (names.includes(q) || e.codes.some((c) => c.includes(q))) return 20;
  return 0;
}

/** Entries with a score, best first, then in table order. */
export function searchEmoji(table: readonly EmojiEntry[], query: string, limit = SEARCH_SHOWN): EmojiEntry[] {
  const q = normaliseQuery(query);
  if (!q) return [];
  return table
    .map((e, i) => ({ e, i, s: emojiScore(e, q) }))
    .filter((x) => x.s > 0)
    .sort((a, b) => b.s - a.s || a.i - b.i)
    .slice(0, limit)
    .map((x) => x.e);
}

export interface CustomEmoji {
  name: string;
  url: string;
}

/** The composer's ":" suggestions: up to 4 custom emoji, then table entries with a shortcode; 8 in all. */
export function suggestions(table: readonly EmojiEntry[], custom: readonly CustomEmoji[], query: string): (EmojiEntry | CustomEmoji)[] {
  const q = normaliseQuery(query);
  if (!q) return [];
  const own = custom.filter((c) => c.name.toLowerCase().includes(q)).slice(0, 4);
  const found = searchEmoji(table.filter((e) => e.codes.length > 0), q, SUGGESTIONS);
  return [...own, ...found].slice(0, SUGGESTIONS);
}

export function readRecent(text: string | null): string[] {
  try {
    const list: unknown = JSON.parse(text ?? 'null');
    if (Array.isArray(list)) return list.filter((x): x is string => typeof x === 'string').slice(0, RECENT_MAX);
  } catch {
    // A broken value reads as none.
  }
  return [...DEFAULT_RECENT];
}

export const pushRecent = (list: readonly string[], emoji: string, max = RECENT_MAX): string[] =>
  [emoji, ...list.filter((e) => e !== emoji)].slice(0, max);

/** The ":word" being typed before the caret (two characters at least), and where it starts. */
export function colonQuery(text: string, caret: number): { start: number; query: string } | null {
  const m = /(^|\s):([\p{L}\p{N}_+-]{2,})$/u.exec(text.slice(0, caret));
  return m ? { start: caret - m[2].length - 1, query: m[2] } : null;
}
