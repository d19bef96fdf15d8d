import { describe, expect, it } from 'vitest';
import { muteText, ruleMatters, ruleRooms, ruleRows } from './rules-view';

const NOW = Date.UTC(2026, 0, 5, 12, 0);

const snap = {
  servers: [
    { id: '!s', name: 'Guild', hue: 1, members: 2 },
    { id: 'other', name: ['Другие', 'Other'], hue: 0, members: 0 },
  ],
  channels: { '!s': [{ id: '!c', name: 'general', kind: 'text' }] },
  dms: [{ roomId: '!d', peer: 'Bob', userId: '@bob:hs' }],
  groups: [{ roomId: '!g', name: 'Trip' }],
} as never;

describe('the notification rules page', () => {
  it('lists servers with their channels, then direct chats and groups', () => {
    expect(ruleRooms(snap).map((r) => [r.id, r.kind])).toEqual([
      ['!s', 'server'],
      ['!c', 'channel'],
      ['!d', 'dm'],
      ['!g', 'group'],
    ]);
    expect(ruleRooms(null)).toEqual([]);
  });

  it.each([
    [undefined, false],
    [{}, false],
    [{ level: 'all' }, false],
    [{ level: 'mentions' }, true],
    [{ mutedUntil: NOW - 1 }, false],
    [{ mutedUntil: NOW + 60_000 }, true],
    [{ mutedUntil: -1 }, true],
    [{ suppressEveryone: true }, true],
  ] as const)('rule %j matters: %s', (rule, matters) => {
    expect(ruleMatters(rule as never, NOW)).toBe(matters);
  });

  it('shows each room with a rule that still matters, rules of unknown rooms by id, and no key that is no room', () => {
    const rows = ruleRows(
      ruleRooms(snap),
      { '!c': { mutedUntil: NOW + 3_600_000 }, '!d': { level: 'nothing', mutedUntil: NOW - 5 }, '!gone': { mutedUntil: -1 }, '!g': {}, join: { level: 'nothing' } },
      NOW,
    );
    expect(rows.map((r) => [r.id, r.level, r.mutedUntil])).toEqual([
      ['!c', 'all', NOW + 3_600_000],
      ['!d', 'nothing', 0],
      ['!gone', 'all', -1],
    ]);
  });

  it('says until when a room is muted', () => {
    expect(muteText(-1, 'ru', NOW)).toBe('Без звука, пока не включите');
    expect(muteText(-1, 'en', NOW)).toBe('Muted until you turn it back on');
    expect(muteText(NOW + 60_000, 'ru', NOW)).toMatch(/^Без звука до \d{1,2}:\d{2}$/);
  });
});
