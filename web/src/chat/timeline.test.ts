import { describe, expect, it } from 'vitest';
import {
  buildRows,
  shownAfterClear,
  composerMentions,
  firstVisible,
  GROUP_GAP_MS,
  mentionIsMe,
  offsetOf,
  roomMessages,
  splitMentions,
  timeOf,
  typingLine,
  windowOf,
  type ChatMessage,
} from './timeline';
import type { MessageView } from '../stores/snapshot';
import { sketch, type Sketch } from '../testing/fixtures/records';

const day = new Date(2026, 11, 18, 10, 0).getTime();
const msg = (id: string, author: string, ts: number, extra: Sketch<ChatMessage> = {}): ChatMessage =>
  sketch<ChatMessage>({ id, author, text: id, ts, ...extra });

describe('buildRows', () => {
  it('separates days, groups an author and draws the unread line before the marked message', () => {
    const rows = buildRows(
      [
        msg('$1', '@a', day),
        msg('$2', '@a', day + 60_000),
        msg('$3', '@a', day + 60_000 + GROUP_GAP_MS + 1),
        msg('$4', '@b', day + 20 * 60_000),
        msg('$5', '@b', day + 21 * 60_000),
        msg('$6', '@b', day + 86_400_000),
      ],
      '$5',
    );
    expect(rows.map((r) => (r.kind === 'message' ? `${r.key}${r.head ? '*' : ''}` : r.kind))).toEqual([
      'day', '$1*', '$2', '$3*', '$4*', 'unread', '$5*', 'day', '$6*',
    ]);
  });

  it('draws no unread line for a message not in the list', () => {
    expect(buildRows([msg('$1', '@a', day)], '$gone').some((r) => r.kind === 'unread')).toBe(false);
  });
});

describe('roomMessages', () => {
  it('keeps records with an id and types their keys', () => {
    // Records as a malformed payload could carry them.
    const raw = [{ id: '$1', author: '@a', text: 't', ts: 5 }, { text: 'no id' }, { id: '$2', ts: 'x' }] as unknown as MessageView[];
    expect(roomMessages(raw)).toEqual([
      { id: '$1', author: '@a', text: 't', ts: 5 },
      { id: '$2', author: '', text: '', ts: 0 },
    ]);
    expect(roomMessages(undefined)).toEqual([]);
  });
});

describe('windowOf', () => {
  it('draws only the rows near the viewport of 10,000 and accounts for the rest as space', () => {
    const heights = Array.from({ length: 10_000 }, () => 30);
    const w = windowOf(heights, 150_000, 600, 300);
    expect(w.start).toBe(4990);
    expect(w.end).toBe(5030);
    expect(w.top).toBe(4990 * 30);
    expect(w.top + (w.end - w.start) * 30 + w.bottom).toBe(w.total);
  });

  it('finds the first row in view', () => {
    expect(firstVisible([10, 20, 30], 0)).toBe(0);
    expect(firstVisible([10, 20, 30], 10)).toBe(1);
    expect(firstVisible([10, 20, 30], 29)).toBe(1);
    expect(firstVisible([], 5)).toBe(-1);
  });

  it('handles the edges and an empty list', () => {
    expect(windowOf([], 0, 500)).toEqual({ start: 0, end: 0, top: 0, bottom: 0, total: 0 });
    const end = windowOf([10, 20, 30], 1000, 100, 0);
    expect(end.start).toBe(3);
    expect(offsetOf([10, 20, 30], 2)).toBe(30);
  });
});

describe('mentions', () => {
  it('cuts plain text at mentions', () => {
    expect(splitMentions('hi @bob, and mail a@b.c')).toEqual([
      { text: 'hi ', mention: false },
      { text: '@bob', mention: true },
      { text: ', and mail a@b.c', mention: false },
    ]);
  });

  it('knows which mention names the user', () => {
    expect(mentionIsMe('@alice', '@alice:localhost')).toBe(true);
    expect(mentionIsMe('@room', '@alice:localhost')).toBe(true);
    expect(mentionIsMe('@bob', '@alice:localhost')).toBe(false);
  });

  it('sends the users the composer names, once, and @room for everyone', () => {
    const users = ['@alice:localhost', '@bob:localhost'];
    expect(composerMentions('@bob look, @bob! @everyone @nobody @alice:localhost', users)).toEqual([
      '@bob:localhost',
      '@room',
      '@alice:localhost',
    ]);
    expect(composerMentions('no one', users)).toEqual([]);
  });
});

describe('typingLine', () => {
  it('names one, a few or several', () => {
    expect(typingLine([], 'en')).toBe('');
    expect(typingLine(['Bob'], 'en')).toBe('Bob is typing…');
    expect(typingLine(['Bob', 'Ann'], 'ru')).toBe('Bob, Ann печатают…');
    expect(typingLine(['a', 'b', 'c', 'd'], 'en')).toBe('Several people are typing…');
  });
});

describe('timeOf', () => {
  it('gives local hours and minutes', () => {
    expect(timeOf(new Date(2026, 0, 2, 7, 5).getTime())).toBe('07:05');
  });
});

describe('shownAfterClear', () => {
  it('hides what was sent up to the cleared moment, keeps unsent messages', () => {
    const list = [
      msg('$a', 'x', 100, { text: '' }),
      msg('$b', 'x', 101, { text: '' }),
      msg('brelk1', 'x', 50, { text: '', local: true }),
    ];
    expect(shownAfterClear(list, 100).map((m) => m.id)).toEqual(['$b', 'brelk1']);
    expect(shownAfterClear(list, undefined)).toHaveLength(3);
  });
});
