import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import {
  archiveRow, autoUnarchive, effectiveFilter, filterTabs, groupPreview, listEntries, parseArchivedAt, previewLine, timeLabel,
  type ListEntry,
} from './side-list';
import { snapshotOf, type Sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const NOW = new Date(2026, 11, 19, 15, 30).getTime();

function snap(extra: Sketch<Snapshot> = {}): Snapshot {
  return snapshotOf({
    me: '@me:x',
    users: { '@bob:x': { name: 'Bob' }, '@ann:x': { name: 'Ann' } },
    servers: [],
    channels: {},
    dms: [
      { roomId: '!a', userId: '@bob:x', ts: 300, unread: 1 },
      { roomId: '!b', userId: '@ann:x', ts: 100 },
      { userId: '@zed:x' }, // no room yet: not listed
    ],
    groups: [
      { roomId: '!saved', name: 'Избранное', saved: true, members: ['@me:x'], ts: 999 },
      { roomId: '!g', name: 'Trip', members: ['@me:x', '@bob:x'], ts: 200 },
    ],
    voice: null,
    favs: [],
    archived: [],
    ...extra,
  });
}
const ids = (list: ListEntry[]) => list.map((e) => e.roomId);

describe('entries, filters and order', () => {
  it('lists direct rooms and groups but the notes room, pinned first, then newest first', () => {
    expect(ids(listEntries(snap(), 'all', false))).toEqual(['!a', '!g', '!b']);
    expect(ids(listEntries(snap({ favs: ['!b', '!g'] }), 'all', false))).toEqual(['!b', '!g', '!a']);
  });

  it('counts a direct entry without ts as the negative of its index', () => {
    const s = snap({ dms: [{ roomId: '!x', userId: '@bob:x' }, { roomId: '!y', userId: '@ann:x' }], groups: [] });
    expect(ids(listEntries(s, 'all', false))).toEqual(['!x', '!y']);
  });

  it.each([
    ['unread', ['!a']],
    ['dm', ['!a', '!b']],
    ['group', ['!g']],
  ] as const)('filter %s', (filter, want) => {
    expect(ids(listEntries(snap(), filter, false))).toEqual(want);
  });

  it('shows archived rooms only in the archive view', () => {
    const s = snap({ archived: ['!a'] });
    expect(ids(listEntries(s, 'all', false))).toEqual(['!g', '!b']);
    expect(ids(listEntries(s, 'all', true))).toEqual(['!a']);
    expect(archiveRow(s)).toEqual({ count: 1, unread: true });
    expect(archiveRow(snap({ archived: ['!b', '!g'] }))).toEqual({ count: 2, unread: false });
    expect(archiveRow(snap({ archived: ['!saved'] }))).toBeNull(); // the notes room is not counted
  });

  it('shows the tabs past three entries; the groups tab falls back to all', () => {
    expect(filterTabs(snap()).shown).toBe(false); // two direct rooms and a group; the notes room is not counted
    const four = snap({ dms: [...snap().dms, { roomId: '!c', userId: '@cat:x' }] });
    expect(filterTabs(four)).toEqual({ shown: true, unread: 1, groups: true });
    const noGroups = snap({ groups: [{ roomId: '!g', name: 'Trip', members: [] }], archived: ['!g'] });
    expect(effectiveFilter('group', filterTabs(noGroups))).toBe('all');
    expect(effectiveFilter('group', filterTabs(snap()))).toBe('group');
  });
});

describe('automatic unarchive', () => {
  const archivedUnread = (extra: Record<string, unknown> = {}) =>
    snap({ archived: ['!a'], dms: [{ roomId: '!a', userId: '@bob:x', ts: 5000, unread: 2, ...extra }] });

  it('records a room seen archived for the first time and does not bring it back on that pass', () => {
    const pass = autoUnarchive(archivedUnread(), {}, new Map(), 4000);
    expect(pass).toEqual({ unarchive: [], recorded: { '!a': 4000 } });
  });

  it.each([
    ['a newer unread message', {}, { '!a': 4000 }, ['!a']],
    ['an older message than the first sight', {}, { '!a': 6000 }, []],
    ['muted', { muted: true }, { '!a': 4000 }, []],
    ['nothing unread', { unread: 0 }, { '!a': 4000 }, []],
  ])('%s', (_, extra, recorded, want) => {
    expect(autoUnarchive(archivedUnread(extra), recorded, new Map(), 7000).unarchive).toEqual(want);
  });

  it('asks at most once per room every 5 s and forgets rooms no longer archived', () => {
    const asked = new Map([['!a', 7000]]);
    expect(autoUnarchive(archivedUnread(), { '!a': 1 }, asked, 11_999).unarchive).toEqual([]);
    expect(autoUnarchive(archivedUnread(), { '!a': 1 }, asked, 12_000).unarchive).toEqual(['!a']);
    expect(autoUnarchive(snap(), { '!a': 1 }, asked, 12_000).recorded).toEqual({});
  });

  it.each([
    [null, {}],
    ['not json', {}],
    ['[1]', {}],
    ['{"!a": 5, "!b": "x"}', { '!a': 5 }],
  ])('reads %s', (raw, want) => {
    expect(parseArchivedAt(raw)).toEqual(want);
  });
});

describe('time labels', () => {
  const at = (d: number, h = 9, m = 5) => new Date(2026, 11, 19 - d, h, m).getTime();
  it.each([
    [0, 'ru', ''],
    [at(0), 'ru', '9:05'],
    [at(1), 'ru', 'вчера'],
    [at(1), 'en', 'yesterday'],
    [at(10), 'ru', '09.12'],
  ] as const)('%i in %s', (ts, lang, want) => {
    expect(timeLabel(ts, NOW, lang)).toBe(want);
  });
  it('gives a short weekday within the week', () => {
    expect(timeLabel(at(3), NOW, 'en')).toBe(new Date(at(3)).toLocaleDateString('en-GB', { weekday: 'short' }));
  });
});

describe('preview lines', () => {
  const entry = (kind: 'dm' | 'group', record: Record<string, unknown>): ListEntry => ({
    kind, roomId: String(record.roomId), record: record as never, unread: Number(record.unread) > 0,
  });
  const input = (s: Snapshot, e: ListEntry, draft = '', openRoom = '') => ({ snap: s, entry: e, now: NOW, openRoom, draft });

  it.each<[string, Sketch<Snapshot>, Record<string, unknown>, string, string]>([
    ['typing in a direct room', { typing: { '!a': ['@bob:x'] } }, { roomId: '!a', userId: '@bob:x', last: 'hi' }, '', 'печатает…'],
    ['my own message', {}, { roomId: '!a', userId: '@bob:x', last: 'hi', mine: true }, '', 'Вы: hi'],
    ['a photo', {}, { roomId: '!a', userId: '@bob:x', last: '📎 SPOILER_cat.JPG' }, '', '🖼 Фото (спойлер)'],
    ['a call summary', {}, { roomId: '!a', userId: '@bob:x', last: '📞 Brelk call · 1:15' }, '', 'Звонок · 1 минуту'],
    ['a draft', {}, { roomId: '!a', userId: '@bob:x', last: 'hi' }, '  to   do\nlater ', 'Черновик: to do later'],
    ['a live partner with nothing unread', { channels: { s: [{ id: 'voice:!t', kind: 'voice', name: 'Talk', voice: ['@bob:x'] }] } }, { roomId: '!a', userId: '@bob:x', last: 'hi' }, '', 'В голосовом «Talk»'],
  ])('%s', (_, extra, record, draft, want) => {
    expect(previewLine(input(snap(extra), entry('dm', record), draft)).text).toBe(want);
  });

  it('keeps the draft out of the open conversation and names the typist in a group', () => {
    expect(previewLine(input(snap(), entry('dm', { roomId: '!a', userId: '@bob:x', last: 'hi' }), 'x', '!a')).text).toBe('hi');
    const g = entry('group', { roomId: '!g', members: ['@me:x', '@bob:x'], last: 'yo', lastBy: 'Bob' });
    expect(previewLine(input(snap({ typing: { '!g': ['@ann:x'] } }), g)).text).toBe('Ann печатает…');
    expect(previewLine(input(snap(), g)).text).toBe('Bob: yo');
  });

  it('shows a stored secret of the saved messages as its summary, and the same text elsewhere as it is', () => {
    const last = '{"org.zorv.brelk.secret":1,"label":"Bank","fields":[{"name":"PIN","sealed":{"salt":"AA==","iv":"AA==","data":"AA=="}}]}';
    const saved = entry('group', { roomId: '!n', members: ['@me:x'], saved: true, last, mine: true });
    expect(previewLine(input(snap(), saved)).text).toBe('Вы: 🔐 Bank');
    const group = entry('group', { roomId: '!g', members: ['@me:x', '@bob:x'], last, lastBy: 'Bob' });
    expect(previewLine(input(snap(), group)).text).toContain('"label":"Bank"');
  });

  it.each([
    [['@me:x', '@a:x'], 'участника'],
    [['@me:x', '@a:x', '@b:x', '@c:x', '@d:x'], 'участников'],
  ])('a quiet group of %j shows its member count', (members, word) => {
    const g = entry('group', { roomId: '!g', members });
    expect(groupPreview(input(snap(), g)).text).toBe(`${members.length} ${word}`);
  });

  it('tells a group call', () => {
    const record = { roomId: '!g', members: [], call: { users: ['@a:x', '@b:x'], since: 1 } };
    const g = entry('group', record);
    expect(groupPreview(input(snap({ groups: [record] }), g)).text).toBe('идёт звонок · 2');
    const voice = { serverId: '', channelId: 'voice:!g', streams: [] };
    expect(groupPreview(input(snap({ groups: [record], voice }), g)).text).toBe('звонок');
  });
});
