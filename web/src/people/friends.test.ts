import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { fixtureSnapshot } from '../testing/fixtures/snapshot';
import {
  activeNow, addedToastText, bareActivity, contactGate, displayText, friendRowStatus, friendsErrorText, friendsHeader,
  friendsInTab, friendStatus, incomingLine, lastSeenText, presenceLine, relativeTime, roomCall, userStatus,
} from './friends';
import { snapshotOf, type Sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const NOW = 1_800_000_000_000;

function snapWith(extra: Sketch<Snapshot> = {}): Snapshot {
  return snapshotOf({
    ...fixtureSnapshot(),
    presenceKnown: true,
    friends: {
      friends: [{ userId: '@bob:x' }, { userId: '@cat:x' }],
      incoming: [
        { userId: '@ann:x', roomId: '!req' },
        { userId: '@dan:x', roomId: '!chat', chat: true },
        { userId: '@eve:x', roomId: '!grp', group: 'Trip' },
      ],
      outgoing: [{ userId: '@fay:x', roomId: '!out' }],
    },
    ...extra,
  });
}

describe('friend status and the contact gate', () => {
  it.each([
    ['@bob:x', 'friend'],
    ['@fay:x', 'outgoing'],
    ['@ann:x', 'incoming'],
    ['@dan:x', 'none'], // an invitation to a chat is no friend request
    ['@eve:x', 'incoming'],
    ['@zed:x', 'none'],
  ])('%s is %s', (user, status) => {
    expect(friendStatus(snapWith(), user)).toBe(status);
  });

  it('stops pending requests without a direct room, in both directions', () => {
    const snap = snapWith();
    expect(contactGate(snap, '@fay:x')).toBe('Сначала дождитесь, когда примут заявку в друзья.');
    expect(contactGate(snap, '@eve:x')).toBe('Сначала примите заявку в друзья — тогда можно писать и звонить.');
    setLang('en');
    expect(contactGate(snap, '@fay:x')).toBe('Wait until your friend request is accepted.');
    expect(contactGate(snap, '@bob:x')).toBeNull();
    expect(contactGate(snap, '@zed:x')).toBeNull();
    const withRoom = snapWith({ dms: [{ roomId: '!f', userId: '@fay:x' }] });
    expect(contactGate(withRoom, '@fay:x')).toBeNull();
  });
});

describe('friends error text', () => {
  it.each([
    ['no such user', 'Такого пользователя нет — проверьте имя (как при входе, например ulvik).'],
    ['bad user id', 'Имя — латиница, цифры, точка, дефис или подчёркивание.'],
    ['cannot add yourself', 'Это вы 🙂'],
    ['friend request pending', 'Сначала дождитесь, когда примут заявку в друзья.'],
    ['friend request incoming', 'Сначала примите заявку в друзья — тогда можно писать и звонить.'],
    ['invite to group: M_FORBIDDEN: nope', 'Нет прав на это действие.'],
    ['Forbidden and 429', 'Нет прав на это действие.'], // the rules are tried from the top
    ['ONLY THE OWNER may', 'Нет прав на это действие.'],
    ['group is full', 'В группе уже 10 человек — больше нельзя.'],
    ['create dm: M_LIMIT_EXCEEDED retry_after_ms=30000', 'Слишком часто — попробуйте через минуту.'],
    ['http 429', 'Слишком часто — попробуйте через минуту.'],
    ['code:x_y: create group: boom retry_after_ms=4290', 'Не получилось: create group: boom'],
  ])('%s', (error, text) => {
    expect(friendsErrorText(error)).toBe(text);
  });

  it('cuts the rest to 200 characters and speaks English', () => {
    setLang('en');
    expect(friendsErrorText(new Error('x'.repeat(300)))).toBe('Failed: ' + 'x'.repeat(200));
    expect(friendsErrorText('no such user')).toBe('No such user — check the name (as used to sign in, e.g. ulvik).');
  });

  it('shows the display text without the code prefix and the rate tail', () => {
    expect(displayText('code:rate_limited: slow down retry_after_ms=100')).toBe('slow down');
  });
});

describe('relative times', () => {
  it.each([
    [0, 'только что', 'just now'],
    [89_000, 'только что', 'just now'],
    [90_000, '2 мин', '2 min'],
    [59 * 60_000, '59 мин', '59 min'],
    [3_570_000, '1 ч', '1 h'],
    [23 * 3_600_000, '23 ч', '23 h'],
    [36 * 3_600_000, '2 дн', '2 d'],
    [-5000, 'только что', 'just now'], // a moment in the future is never negative
  ])('%i ms ago', (ago, ru, en) => {
    expect(relativeTime(NOW - ago, NOW)).toBe(ru);
    setLang('en');
    expect(relativeTime(NOW - ago, NOW)).toBe(en);
  });

  it.each([
    [10_000, false, 'был(а) только что', 'last seen just now'],
    [600_000, false, 'был(а) 10 мин назад', 'last seen 10 min ago'],
    [600_000, true, 'Был(а) 10 мин назад', 'Last seen 10 min ago'],
  ])('last seen %i ms ago (capital %s)', (ago, capital, ru, en) => {
    expect(lastSeenText(NOW - ago, NOW, capital)).toBe(ru);
    setLang('en');
    expect(lastSeenText(NOW - ago, NOW, capital)).toBe(en);
  });
});

describe('status of a user', () => {
  const voiceIn = (channelId: string, extra: Record<string, unknown> = {}) => ({
    serverId: '', channelId, streams: [], members: [{ userId: '@me:x' }, { userId: '@bob:x' }], ...extra,
  });

  it.each<[string, Sketch<Snapshot>, string, string | null, boolean]>([
    ['in a call with me', { voice: voiceIn('voice:!dm', { dm: '@bob:x' }) }, '@bob:x', 'В звонке с вами', true],
    ['waiting in our room', { dms: [{ roomId: '!dm', userId: '@bob:x', call: { users: ['@bob:x'], since: 1 } }] }, '@bob:x', 'В звонке — ждёт вас', true],
    ['sharing a screen', { voice: voiceIn('voice:!talk', { streams: [{ id: 's', source: 'screen', owner: '@ann:x' }] }) }, '@ann:x', 'Показывает экран · Talk', true],
    ['in a server voice channel', {}, '@cat:x', 'В голосовом «Talk»', true],
    ['an activity', { users: { '@bob:x': { name: 'Bob', activity: 'Playing Chess' } } }, '@bob:x', 'Playing Chess', false],
    ['do not disturb', { users: { '@bob:x': { presence: 'dnd' } } }, '@bob:x', 'Не беспокоить', false],
    ['away', { users: { '@bob:x': { presence: 'idle', lastActive: NOW - 600_000 } } }, '@bob:x', 'Отошёл · 10 мин', false],
    ['offline, seen', { users: { '@bob:x': { presence: 'offline', lastActive: NOW - 7_200_000 } } }, '@bob:x', 'был(а) 2 ч назад', false],
    ['offline, never seen', { users: { '@bob:x': { presence: 'offline' } } }, '@bob:x', null, false],
    ['presence unknown', { presenceKnown: false, users: { '@bob:x': { presence: 'dnd' } } }, '@bob:x', null, false],
  ])('%s', (_, extra, user, text, live) => {
    const status = userStatus(snapWith(extra), user, NOW);
    expect(status?.text ?? null).toBe(text);
    if (status) expect(status.live).toBe(live);
  });

  it('names the server when seen from another one, and the music icon for listening', () => {
    expect(userStatus(snapWith(), '@cat:x', NOW, '!s2')?.text).toBe('Alpha · «Talk»');
    const snap = snapWith({ users: { '@bob:x': { activity: 'Listening to Spotify' } } });
    expect(userStatus(snap, '@bob:x', NOW)?.icon).toBe('music');
    expect(bareActivity('Listening to Spotify')).toBe('Spotify');
  });

  it('counts no call in a room whose voice the user is in', () => {
    const dms = [{ roomId: '!dm', userId: '@bob:x', call: { users: ['@bob:x'], since: 5, live: true } }];
    expect(roomCall(snapWith({ dms }), '!dm')).toEqual({ users: ['@bob:x'], since: 5, live: true, video: false });
    expect(roomCall(snapWith({ dms, voice: voiceIn('voice:!dm') }), '!dm')).toBeNull();
  });

  it('gives the presence line of the profile panel only while presence is known', () => {
    expect(presenceLine(snapWith(), '@bob:x', NOW)).toBe('В сети');
    expect(presenceLine(snapWith({ users: { '@bob:x': { presence: 'offline', lastActive: NOW - 60_000 } } }), '@bob:x', NOW)).toBe('Был(а) только что');
    expect(presenceLine(snapWith({ presenceKnown: false }), '@bob:x', NOW)).toBeNull();
  });
});

describe('the friends page', () => {
  it('lists those in voice or online first, then by name; "online" filters only while presence is known', () => {
    const snap = snapWith({
      friends: { friends: [{ userId: '@cat:x' }, { userId: '@zoe:x' }, { userId: '@bob:x' }, { userId: '@ann:x' }], incoming: [], outgoing: [] },
      users: {
        '@cat:x': { name: 'Cat', presence: 'offline' }, // but in the Talk channel
        '@zoe:x': { name: 'Zoe', presence: 'offline' },
        '@bob:x': { name: 'Bob', presence: 'online' },
        '@ann:x': { name: 'Ann', presence: 'idle' },
      },
    });
    expect(friendsInTab(snap, 'online')).toEqual(['@ann:x', '@bob:x', '@cat:x']);
    expect(friendsInTab(snap, 'all')).toEqual(['@ann:x', '@bob:x', '@cat:x', '@zoe:x']);
    const unknown = { ...snap, presenceKnown: false };
    expect(friendsInTab(unknown, 'online')).toHaveLength(4);
    expect(friendsHeader(unknown, 'online', 4)).toBe('Все друзья — 4');
    expect(friendsHeader(snap, 'online', 3)).toBe('В сети — 3');
  });

  it('words the rows, entries and the add toast', () => {
    const snap = snapWith();
    expect(friendRowStatus(snap, '@cat:x')).toEqual({ text: 'в голосовом «Talk»', live: true });
    expect(friendRowStatus(snap, '@bob:x')).toEqual({ text: 'в сети', live: false });
    expect(incomingLine({ userId: '@e:x', roomId: '!g', group: 'Trip' })).toBe('Зовёт в группу «Trip»');
    expect(incomingLine({ userId: '@e:x', roomId: '!g', chat: true })).toBe('Хочет написать вам');
    expect(incomingLine({ userId: '@e:x', roomId: '!g' })).toBe('Заявка в друзья');
    expect(addedToastText({ friend: true, incoming: false }, 'Bob')).toBe('Вы уже друзья с Bob');
    expect(addedToastText({ friend: false, incoming: true }, 'Bob')).toBe('Теперь вы друзья с Bob');
    setLang('en');
    expect(addedToastText({ friend: false, incoming: false }, 'Bob')).toBe('Friend request sent to Bob');
  });

  it('shows at most six active friends, live or busy with something', () => {
    const many = Array.from({ length: 8 }, (_, i) => `@u${i}:x`);
    const users = Object.fromEntries(many.map((id) => [id, { activity: 'Playing Go' }]));
    const snap = snapWith({ friends: { friends: [{ userId: '@bob:x' }, ...many.map((userId) => ({ userId }))], incoming: [], outgoing: [] }, users });
    const active = activeNow(snap, NOW);
    expect(active).toHaveLength(6);
    expect(active[0].userId).toBe('@u0:x'); // Bob is only online: not active
  });
});
