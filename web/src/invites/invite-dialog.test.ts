import { afterEach, describe, expect, it } from 'vitest';
import type { InviteLinkView } from '../bridge/records';
import { setLang } from '../lib/lang.svelte';
import type { ServerView, Snapshot } from '../stores/snapshot';
import {
  copiedText, friendLine, friendRows, friendsHere, friendsHereText, inviteFailureTag, lifetimeLabel, linkFailureText,
  loginRow, newStoredLink, placeKey, readStoredLinks, searchQuery, sharedText, stillActive, storedFits, storeLink,
  useLimitLabel,
} from './invite-dialog';
import { sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const server = sketch<ServerView>({ id: '!s:x', name: 'Guild', memberIds: ['@me:x', '@here:x'] });
const snap = {
  me: '@me:x',
  users: {
    '@ann:x': { name: 'Ann', presence: 'offline' },
    '@bo:x': { name: 'Bo', presence: 'online' },
    '@cy:x': { name: 'Cy', presence: 'idle' },
    '@here:x': { name: 'Here', presence: 'online' },
    '@zed:x': { name: 'Zed', presence: 'dnd' },
  },
  servers: [server, { id: '!o:x', name: 'Other' }],
  channels: { '!o:x': [{ id: '!v:x', kind: 'voice', name: 'Lounge', voice: ['@zed:x'] }] },
  dms: [],
  groups: [],
  voice: null,
  friends: { friends: ['@ann:x', '@bo:x', '@cy:x', '@here:x', '@zed:x', '@me:x'].map((userId) => ({ userId })), incoming: [], outgoing: [] },
} as unknown as Snapshot;

describe('the friends list', () => {
  it('ranks friends in voice, online, offline, then members, by name', () => {
    expect(friendRows(snap, server, '').map((r) => r.userId)).toEqual(['@zed:x', '@bo:x', '@cy:x', '@ann:x']);
    expect(friendRows(snap, server, 'e').map((r) => r.userId)).toEqual(['@zed:x', '@here:x']);
    expect(friendsHere(snap, server)).toBe(1);
  });

  it('finds a friend by a name typed with "@" and in other letter case', () => {
    expect(friendRows(snap, server, searchQuery('  @BO ')).map((r) => r.userId)).toEqual(['@bo:x']);
  });

  it('words presence and voice', () => {
    expect(friendLine(snap, '@zed:x', false)).toBe('в голосовом «Lounge»');
    expect(friendLine(snap, '@cy:x', false)).toBe('отошёл');
    expect(friendLine(snap, '@ann:x', false)).toBe('не в сети');
    expect(friendLine(snap, '@here:x', true)).toBe('уже на сервере');
  });

  it('offers a typed login unless a listed friend has its local part', () => {
    expect(loginRow('dave', [], server)).toEqual({ login: 'dave', userId: '@dave:zorv.org', member: false });
    expect(loginRow('dave:hs.example', [], server)).toEqual({ login: 'dave:hs.example', userId: '@dave:hs.example', member: false });
    expect(loginRow('bo:elsewhere', friendRows(snap, server, 'bo'), server)).toBeNull();
    expect(loginRow('here', [], server)?.member).toBe(true);
    expect(loginRow('no spaces', [], server)).toBeNull();
  });

  it.each([
    [1, '1 друг уже на сервере', '1 friend is already here'],
    [3, '3 друга уже на сервере', '3 friends are already here'],
    [7, '7 друзей уже на сервере', '7 friends are already here'],
  ])('counts %i friends here', (n, ru, en) => {
    expect(friendsHereText(n)).toBe(ru);
    setLang('en');
    expect(friendsHereText(n)).toBe(en);
  });

  it.each([
    ['M_NOT_FOUND: no such user', 'нет такого'],
    ['invite to server: M_FORBIDDEN: Forbidden', 'нет прав'],
    ['timed out', 'не вышло'],
  ])('tags the failure %s', (failure, tag) => {
    expect(inviteFailureTag(failure)).toBe(tag);
  });
});

describe('link terms', () => {
  it.each([
    [0, 'бессрочно', 'never expires'],
    [1, '1 час', '1 hour'],
    [6, '6 часов', '6 hours'],
    [24, '1 день', '1 day'],
    [168, '7 дней', '7 days'],
  ])('lifetime %i', (hours, ru, en) => {
    expect(lifetimeLabel(hours)).toBe(ru);
    setLang('en');
    expect(lifetimeLabel(hours)).toBe(en);
  });

  it.each([
    [0, 'без лимита', 'no limit'],
    [1, '1 раз', '1 use'],
    [5, '5 раз', '5 uses'],
    [25, '25 раз', '25 uses'],
  ])('use limit %i', (uses, ru, en) => {
    expect(useLimitLabel(uses)).toBe(ru);
    setLang('en');
    expect(useLimitLabel(uses)).toBe(en);
  });

  it('maps link failures', () => {
    expect(linkFailureText('code:invite_quota: Лимит', 'Лимит')).toBe('Лимит');
    expect(linkFailureText('code:links_closed: x', 'x')).toMatch(/^На этом сервере ссылки создают только владелец и модераторы \(/);
    expect(linkFailureText('boom', 'boom')).toBe('Не получилось создать ссылку: boom');
  });

  it('words what is copied and shared', () => {
    expect(copiedText('L', false, 'Guild')).toBe('L');
    expect(copiedText('L', true, 'Guild')).toBe('Заходи ко мне в Brelk — сервер «Guild»: L');
    expect(sharedText(false, 'Guild')).toBe('Приглашение на сервер «Guild» в Brelk');
    setLang('en');
    expect(copiedText('L', true, '')).toBe('Join me on Brelk: L');
    expect(sharedText(true, 'Guild')).toBe('Join me on Brelk — “Guild”');
  });
});

class MemoryStorage {
  items = new Map<string, string>();
  getItem = (key: string) => this.items.get(key) ?? null;
  setItem = (key: string, value: string) => void this.items.set(key, value);
}

describe('remembered links', () => {
  const now = 1_000_000_000;
  const url = 'https://join.zorv.org/brelk/join#2.abc.LinkId.' + 'k'.repeat(22) + '.';

  it('keeps one link per place and reads unreadable content as none', () => {
    const storage = new MemoryStorage();
    storage.setItem('brelk.inviteLinks', '{oops');
    expect(readStoredLinks(storage)).toEqual({});
    storeLink(storage, placeKey('!s:x'), newStoredLink(url, 24, 5, null, now));
    storeLink(storage, placeKey('!s:x', '!c:x'), newStoredLink('other', 0, 0, '!c:x', now));
    expect(readStoredLinks(storage)).toEqual({
      '!s:x|': { url, expires: now + 24 * 3_600_000, maxUses: 5, channel: '', ttl: 24 },
      '!s:x|!c:x': { url: 'other', expires: 0, maxUses: 0, channel: '!c:x', ttl: 0 },
    });
  });

  it('offers a stored link only with the same terms and more than an hour left', () => {
    const stored = newStoredLink(url, 1, 0, null, now);
    expect(storedFits(stored, 1, 0, now - 1)).toBe(true);
    expect(storedFits(stored, 1, 0, now)).toBe(false);
    expect(storedFits(stored, 6, 0, now - 1)).toBe(false);
    expect(storedFits(newStoredLink(url, 0, 0, null, now), 0, 0, now * 5)).toBe(true);
    expect(storedFits(undefined, 1, 0, now)).toBe(false);
  });

  it('checks the stored link against the server list', () => {
    const stored = newStoredLink(url, 24, 0, null, now);
    const listed = (more: Partial<InviteLinkView>): InviteLinkView => ({
      id: 'other', by: '@me:x', created: now, expires: 0, maxUses: 0, uses: 0, channel: null, active: true, url: null, ...more,
    });
    expect(stillActive(null, stored)).toBe(true);
    expect(stillActive([listed({ url })], stored)).toBe(true);
    expect(stillActive([listed({ active: false, url })], stored)).toBe(false);
    expect(stillActive([listed({ id: 'LinkId' })], stored)).toBe(true);
    expect(stillActive([listed({ url: 'https://join.zorv.org/t/Other123' })], stored)).toBe(false);
    expect(stillActive([], stored)).toBe(false);
  });
});
