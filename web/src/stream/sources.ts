// The picker's source lists: each tab's list is kept for two minutes with its thumbnails, and the
// thumbnails are fetched four at a time.
import type { PickerSource } from '../bridge/records';

export type Source = PickerSource;

export const LIST_KEEP_MS = 120_000;
const THUMBS_AT_ONCE = 4;

export interface SourceCommands {
  screenSources(window: boolean, thumbs: boolean): Promise<Source[]>;
  screenThumb?: (window: boolean, id: number) => Promise<string | null>;
}

interface Kept {
  at: number;
  list: Source[];
}

export function createSourceLists(commands: SourceCommands, now: () => number = () => Date.now()) {
  const kept = new Map<boolean, Kept>();

  /** The kept list of a tab while it is young enough. */
  function cached(window: boolean): Source[] | null {
    const entry = kept.get(window);
    return entry && now() - entry.at < LIST_KEEP_MS ? entry.list : null;
  }

  /** Fetches a tab's list afresh; `onChange` sees it at once and again as thumbnails arrive. */
  async function fetch(window: boolean, onChange: (list: Source[]) => void): Promise<Source[]> {
    const separate = typeof commands.screenThumb === 'function';
    const list = await commands.screenSources(window, !separate);
    const old = kept.get(window)?.list ?? [];
    for (const source of list) {
      if (source.thumb == null) source.thumb = old.find((o) => o.id === source.id)?.thumb ?? null;
    }
    kept.set(window, { at: now(), list });
    onChange([...list]);
    if (separate) {
      let next = 0;
      const worker = async () => {
        while (next < list.length) {
          const source = list[next++];
          try {
            const thumb = await commands.screenThumb!(window, source.id);
            if (thumb) {
              source.thumb = thumb;
              onChange([...list]);
            }
          } catch {
            // A thumbnail that fails is left out.
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(THUMBS_AT_ONCE, list.length) }, worker));
    }
    return list;
  }

  return { cached, fetch };
}

/** The first source not already shared (by title), else the first. */
export function preselect(list: Source[], sharedTitles: string[]): Source | null {
  return list.find((s) => !sharedTitles.includes(s.title)) ?? list[0] ?? null;
}
