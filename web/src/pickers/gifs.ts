// The GIF picker without the page: mood buttons, the debounced search whose stale answers are
// dropped, the two-column layout and the texts of the service's failures.
import { errorCode } from '../lib/errors';
import type { Lang } from '../lib/lang.svelte';

export const SEARCH_DELAY_MS = 350;

export const MOODS = [
  ['👍', 'thumbs up'], ['😂', 'laughing'], ['😍', 'love'], ['🎉', 'party'], ['😮', 'shocked'],
  ['😢', 'crying'], ['😡', 'angry'], ['😎', 'cool'], ['🙏', 'thank you'], ['👎', 'thumbs down'],
] as const;

export interface GifItem {
  id: string;
  preview: string;
  w: number;
  h: number;
  title: string;
  gif: string;
  mp4: string;
}

export interface GifPage {
  items: GifItem[];
  next: string | null;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

/** The service's reply as the picker reads it: `results` and `next`. */
export function readGifPage(reply: unknown): GifPage {
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  const items = (Array.isArray(r.results) ? r.results : [])
    .filter((i): i is Record<string, unknown> => !!i && typeof i === 'object')
    .map((i) => ({ id: str(i.id), preview: str(i.preview), w: num(i.w), h: num(i.h), title: str(i.title), gif: str(i.gif), mp4: str(i.mp4) }));
  const next = str(r.next);
  return { items, next: next || null };
}

/** The address a picked GIF is sent as. */
export const pickedAddress = (item: GifItem): string => item.gif || item.mp4;

/** Height over width; 120 ÷ 160 for an item without a size. */
export const itemRatio = (item: Pick<GifItem, 'w' | 'h'>): number => (item.w && item.h ? item.h / item.w : 120 / 160);

/** Each item goes to the column whose summed ratio is smaller. */
export function masonry<T extends Pick<GifItem, 'w' | 'h'>>(items: readonly T[]): [T[], T[]] {
  const columns: [T[], T[]] = [[], []];
  const sums = [0, 0];
  for (const item of items) {
    const c = sums[1] < sums[0] ? 1 : 0;
    columns[c].push(item);
    sums[c] += itemRatio(item);
  }
  return columns;
}

export function gifErrorText(failure: unknown, lang: Lang): string {
  const code = errorCode(failure);
  if (code === 'gifs_off') {
    return lang === 'en'
      ? 'GIF search is not set up on the Brelk server yet. You can paste a GIF link (Klipy, Tenor, Giphy, Imgur) into a message — it will show as an animation for everyone.'
      : 'Поиск GIF на сервере Brelk ещё не подключён. Можно вставить в сообщение ссылку на гифку (Klipy, Tenor, Giphy, Imgur) — у всех она покажется анимацией.';
  }
  if (code === 'gifs_rate') return lang === 'en' ? 'Too fast — wait a moment' : 'Слишком часто — подождите немного';
  return lang === 'en' ? 'GIF search is unavailable right now' : 'Поиск GIF сейчас недоступен';
}

export interface SearchDeps {
  search: (q: string, pos: string | null) => Promise<unknown>;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  onResult: (page: GifPage, append: boolean) => void;
  onError: (failure: unknown) => void;
}

/** Searches 350 ms after the last keystroke; each search has a serial number and only the latest answer counts. */
export class GifSearch {
  private serial = 0;
  private timer: unknown = null;
  query = '';
  next: string | null = null;

  constructor(private readonly deps: SearchDeps) {}

  /** The query as typed: searched after the pause. */
  type(query: string): void {
    if (this.timer !== null) this.deps.clearTimer(this.timer);
    this.timer = this.deps.setTimer(() => {
      this.timer = null;
      void this.run(query, null);
    }, SEARCH_DELAY_MS);
  }

  /** A query searched at once (the trending list, a mood button). */
  now(query: string): Promise<void> {
    if (this.timer !== null) this.deps.clearTimer(this.timer);
    this.timer = null;
    return this.run(query, null);
  }

  /** No answer counts after this, and no typed query is searched. */
  stop(): void {
    if (this.timer !== null) this.deps.clearTimer(this.timer);
    this.timer = null;
    this.serial++;
  }

  more(): Promise<void> {
    return this.next ? this.run(this.query, this.next) : Promise.resolve();
  }

  private async run(query: string, pos: string | null): Promise<void> {
    const mine = ++this.serial;
    try {
      const reply = await this.deps.search(query, pos);
      if (mine !== this.serial) return;
      const page = readGifPage(reply);
      this.query = query;
      this.next = page.next;
      this.deps.onResult(page, pos !== null);
    } catch (failure) {
      if (mine === this.serial) this.deps.onError(failure);
    }
  }
}
