import { describe, expect, it } from 'vitest';
import type { ServerSticker, ServerView } from '../bridge/records';
import { sketch } from '../testing/fixtures/records';
import { normaliseQuery, pushRecent, readRecent, searchEmoji, suggestions, DEFAULT_RECENT, type EmojiEntry } from './emoji';
import { loadEmojiTable } from './emoji-table';
import { gifBlobType, gifMessageUrl, isGifAddress, isGifMediaHost } from './gif-hosts';
import { gifErrorText, GifSearch, masonry, pickedAddress, readGifPage } from './gifs';
import {
  PackCache, packLink, pushRecentSticker, readMyPacks, recentStickers, serverStickerSendArgs, serverStickerSets, serviceStickerOf, serviceStickerText,
  stickerCount, stickerSendArgs, type StickerItem,
} from './stickers';

const entry = (emoji: string, en: string, ru: string, codes: string[] = [], keys: string[] = []): EmojiEntry => ({ emoji, cat: 0, en, ru, codes, keys });

describe('the emoji table', () => {
  it('leaves out the emoji newer than the colour emoji font draws', async () => {
    const shown = new Set((await loadEmojiTable()).map((e) => e.emoji));
    // Emoji 14 and 15 stay; 15.1 and 16 (lime, face with bags under eyes, fingerprint) go.
    expect(['🫠', '🫨', '🍋‍🟩', '🫩', '🫆'].map((e) => shown.has(e))).toEqual([true, true, false, false, false]);
  });
});

describe('emoji search', () => {
  const table = [
    entry('😀', 'grinning face', 'улыбающееся лицо', ['grinning'], ['smile']),
    entry('😄', 'grinning face with smiling eyes', 'смеющееся лицо', ['smile'], []),
    entry('🔥', 'fire', 'огонь', ['fire'], ['flame']),
    entry('🧯', 'fire extinguisher', 'огнетушитель', ['fire_extinguisher']),
    entry('🚒', 'fire engine', 'пожарная машина', []),
    entry('🫠', 'melting face', 'тающее лицо', [], ['dissolve']),
  ];
  it('scores shortcodes, names, words, keywords and contained text in that order', () => {
    expect(searchEmoji(table, ':fire:').map((e) => e.emoji)).toEqual(['🔥', '🧯', '🚒']);
    expect(searchEmoji(table, 'smil').map((e) => e.emoji)).toEqual(['😄', '😀']);
    expect(searchEmoji(table, 'огон').map((e) => e.emoji)).toEqual(['🔥']);
    expect(searchEmoji(table, 'lting').map((e) => e.emoji)).toEqual(['🫠']);
    expect(searchEmoji(table, '   ')).toEqual([]);
    expect(normaliseQuery('  :Fire: ')).toBe('fire');
  });

  it('suggests custom emoji first, then table entries with a shortcode, eight at most', () => {
    const custom = Array.from({ length: 6 }, (_, i) => ({ name: `fire${i}`, url: '' }));
    const found = suggestions(table, custom, 'fire');
    expect(found.map((e) => ('emoji' in e ? e.emoji : e.name))).toEqual(['fire0', 'fire1', 'fire2', 'fire3', '🔥', '🧯']);
  });

  it('keeps 32 recents, newest first, with a default set', () => {
    expect(readRecent(null)).toEqual(DEFAULT_RECENT);
    expect(readRecent('not json')).toEqual(DEFAULT_RECENT);
    expect(pushRecent(['a', 'b', 'c'], 'b')).toEqual(['b', 'a', 'c']);
    expect(pushRecent(Array.from({ length: 32 }, (_, i) => String(i)), 'x')).toHaveLength(32);
  });

  it('builds the real table with both languages and shortcodes', async () => {
    const real = await loadEmojiTable();
    const fire = real.find((e) => e.emoji === '🔥')!;
    expect(fire).toMatchObject({ en: 'fire', ru: 'огонь', codes: ['fire'] });
    expect(searchEmoji(real, ':fire:')[0].emoji).toBe('🔥');
    expect(searchEmoji(real, 'smil').length).toBeGreaterThan(3);
    expect(new Set(real.map((e) => e.cat))).toEqual(new Set([0, 1, 2, 3, 4, 5, 6, 7, 8]));
  });
});

describe('stickers', () => {
  it.each([
    ['Sticker abcdefghij/12', { pack: 'abcdefghij', key: '12' }],
    ['Sticker a0b1c2d3e4/7', { pack: 'a0b1c2d3e4', key: '7' }],
    ['Sticker 0123456789/0', { pack: '0123456789', key: '0' }],
    ['Sticker ABCDEFGHIJ/1', null],
    ['Sticker abcdefghi/1', null],
    ['Sticker abcdefghij/x', null],
    ['look: Sticker abcdefghij/1', null],
  ])('%s', (text, found) => {
    expect(serviceStickerOf(text)).toEqual(found);
  });

  const item = (key: string, extra: Partial<StickerItem> = {}): StickerItem => ({ key, mxc: `mxc://x/${key}`, preview: null, mxcEn: null, w: 384, h: 384, text: serviceStickerText('abcdefghij', key), ...extra });

  it('keeps one entry per sticker at the front of the recent list, 16 at most', () => {
    expect(pushRecentSticker(['a', 'b'], 'a')).toEqual(['a', 'b']);
    expect(pushRecentSticker(['a', 'b'], 'b')).toEqual(['b', 'a']);
    expect(pushRecentSticker(Array.from({ length: 16 }, (_, i) => `s${i}`), 'new')).toHaveLength(16);
  });

  it('shows recent stickers only from known packs', () => {
    const packs = readMyPacks({ own: [{ id: 'abcdefghij', name: 'Mine', items: [{ k: 1, m: 'mxc://x/1' }, { k: 2, m: 'https://no' }] }], added: [{ id: 'BAD', items: [] }] });
    expect(packs).toHaveLength(1);
    expect(packs[0]).toMatchObject({ mine: true, items: [{ key: '1', w: 384, h: 384, text: 'Sticker abcdefghij/1' }] });
    expect(recentStickers(['Sticker abcdefghij/1', 'Sticker zzzzzzzzzz/1'], packs).map((i) => i.key)).toEqual(['1']);
  });

  it('sends the English picture in English and 384 px without a size', () => {
    const en = item('3', { mxcEn: 'mxc://x/en', w: 0, h: 0 });
    expect(stickerSendArgs(en, 'en')).toEqual({ name: 'Sticker abcdefghij/3', mxc: 'mxc://x/en', w: 384, h: 384, mime: 'image/webp' });
    expect(stickerSendArgs(en, 'ru').mxc).toBe('mxc://x/3');
  });

  it('counts and links packs', () => {
    expect([1, 3, 5, 21].map((n) => stickerCount(n, 'ru'))).toEqual(['1 стикер', '3 стикера', '5 стикеров', '21 стикер']);
    expect(stickerCount(1, 'en')).toBe('1 sticker');
    expect(packLink('abcdefghij')).toBe('https://join.zorv.org/app/?stickers=abcdefghij');
  });

  it('asks for the user’s packs once a minute unless forced, and again at once after a failure', async () => {
    let now = 0;
    const asked: string[] = [];
    let fail = true;
    const cache = new PackCache({
      now: () => now,
      api: async (path) => {
        asked.push(path);
        if (fail) throw 'network';
        return path === 'my' ? { own: [], added: [] } : path === 'pack/abcdefghij' ? { id: 'abcdefghij', items: [] } : (() => { throw 'code:pack_unknown: gone'; })();
      },
    });
    await expect(cache.myPacks('@me')).rejects.toBe('network');
    fail = false;
    await cache.myPacks('@me');
    now = 59_000;
    await cache.myPacks('@me');
    await cache.myPacks('@me', true);
    now = 200_000;
    await cache.myPacks('@me');
    await cache.myPacks('@other');
    expect(asked).toEqual(['my', 'my', 'my', 'my', 'my']);
    expect(await cache.pack('abcdefghij')).toMatchObject({ id: 'abcdefghij' });
    await cache.pack('abcdefghij');
    expect(await cache.pack('zzzzzzzzzz')).toBeNull();
    now += 61_000;
    await cache.pack('abcdefghij');
    expect(asked.filter((p) => p.startsWith('pack/'))).toEqual(['pack/abcdefghij', 'pack/zzzzzzzzzz', 'pack/abcdefghij']);
  });
});

describe('GIF links', () => {
  it.each([
    ['https://media.tenor.com/x/cat.gif', true],
    ['https://MEDIA.TENOR.COM./x/cat.webp', true],
    ['https://i.imgur.com/a.mp4', true],
    ['https://media3.giphy.com/media/abc/giphy', true],
    ['https://media.tenor.com/x/page.html', false],
    ['http://media.tenor.com/x/cat.gif', false],
    ['https://example.com/cat.gif', false],
    ['https://127.0.0.1/cat.gif', false],
  ])('%s', (url, gif) => {
    expect(isGifAddress(url)).toBe(gif);
  });

  it('recognises whole messages only and types the blobs by address', () => {
    expect(gifMessageUrl(' https://media.tenor.com/x/cat.gif ')).toBe('https://media.tenor.com/x/cat.gif');
    expect(gifMessageUrl('look https://media.tenor.com/x/cat.gif')).toBeNull();
    expect(isGifMediaHost('mediafoo.giphy.com')).toBe(true);
    expect(isGifMediaHost('giphy.com')).toBe(false);
    expect(['a.mp4', 'a.webp', 'a.gif', 'a'].map((p) => gifBlobType(`https://i.imgur.com/${p}`))).toEqual(['video/mp4', 'image/webp', 'image/gif', 'image/gif']);
  });
});

describe('GIF picker logic', () => {
  it('places an item without a size as 160 by 120 and fills the shorter column', () => {
    const [left, right] = masonry([{ w: 100, h: 200 }, { w: 0, h: 0 }, { w: 100, h: 50 }, { w: 100, h: 100 }]);
    expect(left).toEqual([{ w: 100, h: 200 }]);
    expect(right).toEqual([{ w: 0, h: 0 }, { w: 100, h: 50 }, { w: 100, h: 100 }]);
  });

  it('reads the reply and sends the gif address, else the mp4', () => {
    const page = readGifPage({ results: [{ id: '1', gif: '', mp4: 'https://i.imgur.com/a.mp4' }, null], next: '' });
    expect(page.next).toBeNull();
    expect(pickedAddress(page.items[0])).toBe('https://i.imgur.com/a.mp4');
    expect(readGifPage(null)).toEqual({ items: [], next: null });
  });

  it('words the service’s failures', () => {
    expect(gifErrorText('code:gifs_off: Поиск GIF на сервере Brelk ещё не подключён', 'en')).toMatch(/^GIF search is not set up/);
    expect(gifErrorText('code:gifs_rate: Слишком часто — подождите немного', 'ru')).toBe('Слишком часто — подождите немного');
    expect(gifErrorText('gif search: 500 Internal Server Error', 'en')).toBe('GIF search is unavailable right now');
  });

  it('searches once 350 ms after the last keystroke and drops a slow earlier answer', async () => {
    const timers: { fn: () => void; ms: number; live: boolean }[] = [];
    const answers: Record<string, (v: unknown) => void> = {};
    const shown: string[] = [];
    const search = new GifSearch({
      search: (q) => new Promise((resolve) => (answers[q] = resolve)),
      setTimer: (fn, ms) => timers.push({ fn, ms, live: true }) - 1,
      clearTimer: (h) => (timers[h as number].live = false),
      onResult: (page) => shown.push(page.items.map((i) => i.id).join()),
      onError: () => {},
    });
    void search.now('slow');
    search.type('c');
    search.type('ca');
    search.type('cat');
    expect(timers.filter((t) => t.live).map((t) => t.ms)).toEqual([350]);
    timers.filter((t) => t.live).forEach((t) => t.fn());
    answers.cat({ results: [{ id: 'cat' }], next: 'p2' });
    await Promise.resolve();
    answers.slow?.({ results: [{ id: 'slow' }] });
    await new Promise((r) => setTimeout(r, 0));
    expect(shown).toEqual(['cat']);
    expect(search.next).toBe('p2');
  });
});

describe('colon suggestions', async () => {
  const { colonQuery } = await import('./emoji');
  it('finds the :word before the caret', () => {
    expect(colonQuery('hi :fi', 6)).toEqual({ start: 3, query: 'fi' });
    expect(colonQuery(':огон', 5)).toEqual({ start: 0, query: 'огон' });
    expect(colonQuery('hi :f', 5)).toBeNull();
    expect(colonQuery('time 10:30', 10)).toBeNull();
    expect(colonQuery('hi :fire: x', 11)).toBeNull();
  });
});

describe('server sticker sets', () => {
  const server = (id: string, stickers: ServerSticker[] | undefined) => sketch<ServerView>({ id, name: id, stickers });
  const s = (name: string): ServerSticker => ({ name, mxc: `mxc://x/${name}`, w: 1, h: 2, mime: 'image/gif' });
  it('keeps servers with stickers in order, the one in view first', () => {
    const servers = [server('!a', [s('a')]), server('!b', []), server('!c', undefined), server('!d', [s('d')])];
    expect(serverStickerSets(servers, '!d').map((x) => x.serverId)).toEqual(['!d', '!a']);
    expect(serverStickerSets(servers, '!a').map((x) => x.serverId)).toEqual(['!a', '!d']);
    expect(serverStickerSets(servers, null).map((x) => x.serverId)).toEqual(['!a', '!d']);
    expect(serverStickerSets(servers, '!b').map((x) => x.serverId)).toEqual(['!a', '!d']);
  });
  it('sends an entry as the server lists it', () => {
    expect(serverStickerSendArgs({ ...s('z'), url: 'data:,' })).toEqual({ name: 'z', mxc: 'mxc://x/z', w: 1, h: 2, mime: 'image/gif' });
  });
});
