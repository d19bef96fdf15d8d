import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../chat/timeline';
import type { FileView } from '../stores/snapshot';
import { sketch, type Sketch } from '../testing/fixtures/records';
import { ALBUM_IDS_SINCE, groupAlbums, tileSpans } from './albums';
import { dustDots, parkMiller, seamlessCopies } from './dust';
import { attachmentOf, shownName, spoilerName, viewOf } from './files';
import { decodeText, hasTextPreview, textView } from './file-text';
import { panelLinksOf, panelLists } from './media-panel';
import { barPercent, progressFraction } from './progress.svelte';
import { barCount, clock, markHeard, nextRate, nextToPlay, seekTarget, storedRate, waveBars } from './voice';

const after = ALBUM_IDS_SINCE + 86_400_000;
const image = (id: string, ts: number, extra: Sketch<ChatMessage> = {}, file: Sketch<FileView> = {}): ChatMessage =>
  sketch<ChatMessage>({ id, author: '@a', text: '', ts, file: { name: `${id}.jpg`, kind: 'image', ...file }, ...extra });

describe('tileSpans', () => {
  it.each([
    [2, [3, 3]],
    [3, [2, 2, 2]],
    [4, [3, 3, 3, 3]],
    [5, [3, 3, 2, 2, 2]],
    [7, [3, 3, 3, 3, 2, 2, 2]],
    [10, [3, 3, 3, 3, 2, 2, 2, 2, 2, 2]],
  ])('%d images', (n, spans) => {
    expect(tileSpans(n)).toEqual(spans);
  });
});

describe('groupAlbums', () => {
  it('groups images of one album id and cuts at another id', () => {
    const list = [image('$1', after, {}, { album: 'x' }), image('$2', after + 1000, {}, { album: 'x' }), image('$3', after + 2000, {}, { album: 'y' }), image('$4', after + 3000, {}, { album: 'y' })];
    const { groups, inner } = groupAlbums(list);
    expect([...groups.entries()].map(([k, v]) => [k, v.map((m) => m.id)])).toEqual([['$1', ['$1', '$2']], ['$3', ['$3', '$4']]]);
    expect([...inner]).toEqual(['$2', '$4']);
  });

  it('groups old images without ids by time, new ones never', () => {
    const before = ALBUM_IDS_SINCE - 120_000;
    expect(groupAlbums([image('$1', before), image('$2', before + 60_000)]).groups.size).toBe(1);
    expect(groupAlbums([image('$1', before), image('$2', before + 61_000)]).groups.size).toBe(0);
    expect(groupAlbums([image('$1', after), image('$2', after + 1000)]).groups.size).toBe(0);
  });

  it('leaves out spoilers, stickers, texts, replies, other authors, the unread start and an eleventh image', () => {
    const a = { album: 'x' };
    const cases: [string, ChatMessage][] = [
      ['spoiler', image('$2', after, {}, { ...a, name: 'SPOILER_b.jpg' })],
      ['sticker', image('$2', after, {}, { ...a, sticker: true })],
      ['text', image('$2', after, { text: 'look' }, a)],
      ['reply', image('$2', after, { replyTo: '$0' }, a)],
      ['author', image('$2', after, { author: '@b' }, a)],
      ['pending', image('$2', after, { local: true }, a)],
    ];
    for (const [why, second] of cases) expect(groupAlbums([image('$1', after, {}, a), second]).groups.size, why).toBe(0);
    expect(groupAlbums([image('$1', after, {}, a), image('$2', after, {}, a)], '$2').groups.size).toBe(0);
    const eleven = Array.from({ length: 11 }, (_, i) => image(`$${i}`, after + i, {}, a));
    const { groups } = groupAlbums(eleven);
    expect([...groups.values()].map((g) => g.length)).toEqual([10]);
  });
});

describe('attachment records', () => {
  it('reads the snapshot file and chooses the view', () => {
    const cases: [Sketch<FileView>, string][] = [
      [{ kind: 'image' }, 'image'],
      [{ kind: 'video', note: true }, 'note'],
      [{ kind: 'video' }, 'video'],
      [{ kind: 'audio', voice: true }, 'voice'],
      [{ kind: 'audio' }, 'audio'],
      [{ kind: 'weird' }, 'file'],
    ];
    for (const [file, view] of cases) expect(viewOf(attachmentOf(sketch<ChatMessage>({ file: { name: 'x', ...file } }))!)).toBe(view);
    expect(attachmentOf(sketch<ChatMessage>({ file: { name: 'a', bytes: 5, size: '' } }))?.bytes).toBe(5);
    expect(attachmentOf({})).toBeNull();
    expect([shownName('SPOILER_a.png'), spoilerName('a.png'), spoilerName('SPOILER_a.png')]).toEqual(['a.png', 'SPOILER_a.png', 'SPOILER_a.png']);
  });
});

describe('spoiler dust', () => {
  it('follows the 16807 generator and keeps dots in range', () => {
    const next = parkMiller(1);
    expect(Math.round(next() * 2_147_483_647)).toBe(16807);
    expect(Math.round(next() * 2_147_483_647)).toBe(282_475_249);
    const dots = dustDots(11, 2700);
    expect(dots).toHaveLength(2700);
    expect(dots.every((d) => d.r >= 0.45 && d.r <= 1 && d.alpha >= 0.35 && d.alpha <= 1 && d.x < 256 && d.y < 256)).toBe(true);
    expect(dustDots(11, 3)).toEqual(dustDots(11, 3));
    expect(seamlessCopies({ x: 1, y: 2, r: 1, alpha: 1 })).toHaveLength(9);
  });
});

describe('voice player rules', () => {
  const voice = (id: string, author: string, extra: Sketch<ChatMessage> = {}): ChatMessage =>
    sketch<ChatMessage>({ id, author, text: '', ts: 0, file: { name: 'v.m4a', kind: 'audio', voice: true }, ...extra });
  it('cycles the speed and reads a stored one', () => {
    expect([nextRate(1), nextRate(1.5), nextRate(2)]).toEqual([1.5, 2, 1]);
    expect([storedRate('1.5'), storedRate('3'), storedRate(null)]).toEqual([1.5, 1, 1]);
  });

  it('plays the next unplayed message of another author, skipping own and heard ones', () => {
    const list = [voice('$1', '@b'), voice('$2', '@me'), voice('$3', '@b'), voice('$4', '@c'), sketch<ChatMessage>({ id: '$5', author: '@c', text: 'hi', ts: 0 })];
    expect(nextToPlay(list, '$1', '@me', ['$3'])?.id).toBe('$4');
    expect(nextToPlay(list, '$4', '@me', [])).toBeNull();
  });

  it('keeps the last 500 heard ids', () => {
    const many = Array.from({ length: 500 }, (_, i) => `$${i}`);
    const next = markHeard(many, '$new');
    expect(next).toHaveLength(500);
    expect(next[0]).toBe('$1');
    expect(next.at(-1)).toBe('$new');
  });

  it('draws bars from the waveform or the pattern', () => {
    expect([barCount(10), barCount(200), barCount(1000)]).toEqual([12, 40, 64]);
    expect(waveBars([0, 512, 1024, 2048], 4)).toEqual([0.08, 0.5, 1, 1]);
    expect(waveBars(null, 2)[0]).toBeCloseTo(0.25);
    expect(seekTarget(1, 10)).toBeCloseTo(9.95);
    expect([clock(0), clock(65.9), clock(900)]).toEqual(['0:00', '1:05', '15:00']);
  });
});

describe('text previews', () => {
  const f = (name: string, bytes: number, kind = 'file') => attachmentOf(sketch<ChatMessage>({ file: { name, bytes, kind } }))!;
  it('previews small text and code files only', () => {
    expect(hasTextPreview(f('notes.TXT', 10), false)).toBe(true);
    expect(hasTextPreview(f('main.rs', 10), false)).toBe(true);
    expect(hasTextPreview(f('notes.txt', 10), true)).toBe(false);
    expect(hasTextPreview(f('notes.txt', 0), false)).toBe(false);
    expect(hasTextPreview(f('notes.txt', 1_048_577), false)).toBe(false);
    expect(hasTextPreview(f('a.pdf', 10), false)).toBe(false);
  });

  it('decodes UTF-16 by its mark, UTF-8, and windows-1251 when UTF-8 reads badly', () => {
    expect(decodeText(Uint8Array.from([0xff, 0xfe, 0x41, 0, 0x42, 0]))).toBe('AB');
    expect(decodeText(Uint8Array.from([0xfe, 0xff, 0, 0x41]))).toBe('A');
    expect(decodeText(new TextEncoder().encode('привет'))).toBe('привет');
    expect(decodeText(Uint8Array.from([0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2]))).toBe('Привет');
  });

  it('folds to 14 lines', () => {
    const text = Array.from({ length: 20 }, (_, i) => `l${i}`).join('\n');
    expect(textView(text, false)).toMatchObject({ lines: 20, folded: true });
    expect(textView(text, false).shown.split('\n')).toHaveLength(14);
    expect(textView(text, true).folded).toBe(false);
  });
});

describe('media panel', () => {
  it('sorts the loaded messages into the four tabs, newest first', () => {
    const m = (id: string, file: Sketch<FileView> | null, text = '', extra: Sketch<ChatMessage> = {}): ChatMessage =>
      sketch<ChatMessage>({ id, author: '@a', text, ts: Number(id.slice(1)), ...(file ? { file: { name: 'x', ...file } } : {}), ...extra });
    const lists = panelLists([
      m('$1', { kind: 'image' }),
      m('$2', { kind: 'image', sticker: true }),
      m('$3', { kind: 'video' }),
      m('$4', { kind: 'video', note: true }),
      m('$5', { kind: 'audio', voice: true }),
      m('$6', { kind: 'file' }),
      m('$7', null, 'see https://www.example.org/a, and https://example.org/a.'),
      m('$8', { kind: 'image' }, '', { deleted: true }),
      m('$9', { kind: 'image' }, '', { local: true }),
    ], 0);
    expect(lists.media.map((x) => x.id)).toEqual(['$3', '$1']);
    expect(lists.voice.map((x) => x.id)).toEqual(['$5', '$4']);
    expect(lists.files.map((x) => x.id)).toEqual(['$6', '$2']);
    expect(lists.links.map((l) => [l.url, l.host])).toEqual([['https://www.example.org/a', 'example.org'], ['https://example.org/a', 'example.org']]);
    expect(panelLists([m('$1', { kind: 'image' })], 1).media).toEqual([]);
  });

  it('cuts links at brackets and quotes', () => {
    expect(panelLinksOf('(https://a.org/x) "http://b.org/y" <https://c.org>')).toEqual(['https://a.org/x', 'http://b.org/y', 'https://c.org']);
  });
});

describe('upload progress', () => {
  it('is sent over total, 0 without a total, and the bar at least 3 %', () => {
    expect([progressFraction(5, 10), progressFraction(5, 0), progressFraction(20, 10)]).toEqual([0.5, 0, 1]);
    expect([barPercent(0), barPercent(0.5)]).toEqual([3, 50]);
  });
});

describe('image viewer gestures', async () => {
  const { clampZoom, positionText, swipeOutcome, toggledZoom, wheelZoom, zoomAround } = await import('./viewer');
  it('zooms from 1 to 4 around the pointer', () => {
    expect([clampZoom(0.5), clampZoom(9)]).toEqual([1, 4]);
    expect(wheelZoom(1, -1)).toBeCloseTo(1.15);
    expect(wheelZoom(1, 1)).toBe(1);
    expect([toggledZoom(1), toggledZoom(2)]).toEqual([2.5, 1]);
    expect(zoomAround({ zoom: 1, x: 0, y: 0 }, 2, 100, 50)).toEqual({ zoom: 2, x: -100, y: -50 });
    expect(zoomAround({ zoom: 2, x: -100, y: -50 }, 0.5, 0, 0)).toEqual({ zoom: 1, x: 0, y: 0 });
  });

  it.each([
    [0, 121, 1000, 'close'],
    [0, 41, 200, 'close'],
    [0, 41, 300, null],
    [-71, 0, 1000, 'next'],
    [31, 0, 100, 'previous'],
    [31, 0, 300, null],
  ] as const)('a drag of %d,%d in %d ms', (dx, dy, ms, outcome) => {
    expect(swipeOutcome(dx, dy, ms)).toBe(outcome);
  });

  it('shows the position only for more than one image', () => {
    expect([positionText(1, 5, 'из'), positionText(0, 1, 'of')]).toEqual(['2 из 5', '']);
  });
});
