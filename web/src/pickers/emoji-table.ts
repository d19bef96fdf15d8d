// The emoji table, built on first use from the Emojibase data (a chunk of its own): English and Russian
// names, GitHub shortcodes and the keywords of both languages, in the standard order.
import { CATEGORIES, type EmojiEntry } from './emoji';

/** Emojibase groups → the picker's categories; skin-tone components are left out. */
const GROUPS: Record<number, number> = { 0: 0, 1: 1, 3: 2, 4: 3, 5: 4, 6: 5, 7: 6, 8: 7, 9: 8 };

interface Compact {
  hexcode: string;
  label: string;
  unicode: string;
  group?: number;
  order?: number;
  tags?: string[];
}

/** The newest Emoji version the colour emoji font draws (Noto Color Emoji 2.042 has Emoji 15.0): newer
 *  ones would show as empty boxes, so the picker leaves them out. */
export const NEWEST_DRAWN_EMOJI = 15;

let table: Promise<EmojiEntry[]> | null = null;

export function loadEmojiTable(): Promise<EmojiEntry[]> {
  table ??= Promise.all([
    import('emojibase-data/en/compact.json'),
    import('emojibase-data/ru/compact.json'),
    import('emojibase-data/en/shortcodes/github.json'),
    import('emojibase-data/versions/emoji.json'),
  ]).then(([en, ru, codes, versions]) =>
    buildTable(en.default as Compact[], ru.default as Compact[], codes.default as Record<string, string | string[]>, undrawn(versions.default)),
  );
  return table;
}

/** The hexcodes of every emoji newer than the font. */
export function undrawn(versions: Record<string, string[]>): Set<string> {
  return new Set(Object.entries(versions).flatMap(([version, codes]) => (Number(version) > NEWEST_DRAWN_EMOJI ? codes : [])));
}

export function buildTable(en: Compact[], ru: Compact[], codes: Record<string, string | string[]>, left: ReadonlySet<string> = new Set()): EmojiEntry[] {
  const russian = new Map(ru.map((e) => [e.hexcode, e]));
  return en
    .filter((e) => e.group !== undefined && GROUPS[e.group] !== undefined && GROUPS[e.group] < CATEGORIES.length)
    .filter((e) => !left.has(e.hexcode))
    .sort((a, b) => (a.order ?? 0) - (b.order ?? 0))
    .map((e) => {
      const r = russian.get(e.hexcode);
      const c = codes[e.hexcode];
      return {
        emoji: e.unicode,
        cat: GROUPS[e.group!],
        en: e.label,
        ru: r?.label ?? e.label,
        codes: c === undefined ? [] : Array.isArray(c) ? c : [c],
        keys: [...(e.tags ?? []), ...(r?.tags ?? [])],
      };
    });
}
