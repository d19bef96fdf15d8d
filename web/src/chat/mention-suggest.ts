// "@" in the composer offers the people (and the roles) a message there can mention.

export interface Mentionable {
  /** What the composer writes: "@localpart" or "@roleTag". */
  insert: string;
  label: string;
  /** A role's holders count, shown beside its name; absent for a person. */
  holders?: number;
}

const MAX_SHOWN = 8;

/** The "@word" being typed before the caret, its start and the word; null when there is none. */
export function atQuery(text: string, caret: number): { start: number; query: string } | null {
  const m = /(^|\s)@([\p{L}\p{N}_.-]*)$/u.exec(text.slice(0, caret));
  return m ? { start: caret - m[2].length - 1, query: m[2] } : null;
}

/** The candidates whose label or written form starts with the word (a word inside the label counts), at most eight. */
export function mentionSuggestions(candidates: readonly Mentionable[], query: string): Mentionable[] {
  const q = query.toLowerCase();
  const starts = (text: string) => text.toLowerCase().split(/[\s_.-]+/u).some((part) => part.startsWith(q)) || text.toLowerCase().startsWith(q);
  return candidates.filter((c) => !q || starts(c.label) || starts(c.insert.slice(1))).slice(0, MAX_SHOWN);
}
