import { describe, expect, it } from 'vitest';
import type { Snapshot } from '../stores/snapshot';
import { INBOX_LIMIT, mentionItems, unseenCount, type MentionItem } from './mentions';
import { snapshotOf, type Sketch } from '../testing/fixtures/records';

const now = new Date(2026, 11, 18, 12, 0).getTime();
const day = 86_400_000;

function snap(messages: Sketch<Snapshot['messages']>, extra: Sketch<Snapshot> = {}): Snapshot {
  return snapshotOf({
    me: '@me:x',
    users: { '@bob:x': { name: 'Bob' } },
    servers: [{ id: '!s:x', name: 'Club' }],
    channels: { '!s:x': [{ id: '!general:x', name: 'general' }] },
    dms: [{ roomId: '!dm:x', userId: '@bob:x' }],
    groups: [],
    voice: null,
    messages,
    ...extra,
  });
}

describe('mentions inbox', () => {
  it('lists mentions and replies of the last seven days, newest first, with their place', () => {
    const items = mentionItems(
      snap({
        '!general:x': [
          { id: '$old', author: '@bob:x', text: '@me', ts: now - 8 * day, ping: true },
          { id: '$m', author: '@bob:x', text: 'hi @me', ts: now - day, ping: true },
          { id: '$own', author: '@me:x', text: '@me', ts: now - 10, ping: true },
          { id: '$plain', author: '@bob:x', text: 'hello', ts: now - 5 },
        ],
        '!dm:x': [
          { id: '$r', author: '@bob:x', text: 'yes', ts: now - 100, reply: { id: '$q', author: '@me:x' } },
          { id: '$gone', author: '@bob:x', text: '', ts: now - 50, ping: true, deleted: true },
        ],
      }),
      now,
    );
    expect(items.map((i) => [i.m.id, i.kind, i.where, i.server])).toEqual([
      ['$r', 'reply', 'Bob', null],
      ['$m', 'mention', '#general', '!s:x'],
    ]);
    expect(unseenCount(items, now - 1000)).toBe(1);
  });

  it('keeps to sixty and leaves out what the user cleared', () => {
    const many = Array.from({ length: 70 }, (_, i) => ({ id: `$${i}`, author: '@bob:x', text: '@me', ts: now - i * 1000, ping: true }));
    expect(mentionItems(snap({ '!general:x': many }), now)).toHaveLength(INBOX_LIMIT);
    const cleared = mentionItems(snap({ '!general:x': many }, { cleared: { '!general:x': now - 5000 } }), now);
    expect(cleared.map((i) => i.m.id)).toEqual(['$0', '$1', '$2', '$3', '$4']);
  });

  it('reads the messages of a room again only when the record brings another list of them', () => {
    let reads = 0;
    const counted = (id: string, ts: number) => ({
      get id() {
        reads++;
        return id;
      },
      author: '@bob:x', text: '@me', ts, ping: true,
    });
    const general = [counted('$a', now - 10)];
    const dm = [counted('$b', now - 20)];
    const first = snap({ '!general:x': general, '!dm:x': dm });
    const times = (items: MentionItem[]) => items.map((i) => i.m.ts);
    expect(times(mentionItems(first, now))).toEqual([now - 10, now - 20]);
    expect(reads).toBe(2);
    // The next record keeps the unchanged list and brings a new one for the room that changed.
    const next = snap({ '!general:x': general, '!dm:x': [...dm, counted('$c', now - 5)] });
    expect(times(mentionItems(next, now))).toEqual([now - 5, now - 10, now - 20]);
    expect(reads).toBe(2 + 2); // and then the new list's two messages alone
    // What counts as recent and as cleared follows the time asked, on the lists read before.
    expect(times(mentionItems(next, now + 7 * day - 15))).toEqual([now - 5, now - 10]);
    expect(mentionItems(snap({ '!general:x': general }, { me: '@bob:x' }), now)).toEqual([]);
  });
});
