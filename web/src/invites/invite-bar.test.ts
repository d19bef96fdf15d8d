import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { PendingInvite } from '../stores/snapshot';
import { barIcon, barText, inviterName, offeredInvites } from './invite-bar';
import { sketch, type Sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const invite = (more: Sketch<PendingInvite> = {}): PendingInvite => sketch<PendingInvite>({
  room_id: '!r:x', name: 'Guild', inviter: '@ann:x', inviter_name: 'Ann', is_space: false, is_direct: false, ...more,
});

describe('the invitation bar', () => {
  it.each([
    ['a server', invite({ is_space: true }), 1, 'users', 'Ann приглашает вас на сервер «Guild»'],
    ['a direct message', invite({ is_direct: true }), 3, 'user', 'Ann хочет написать вам в личку · ещё 2'],
    ['a room', invite({ inviter_name: null }), 1, 'hash', 'ann приглашает вас в «Guild»'],
    ['a room from nobody known', invite({ inviter_name: null, inviter: null }), 1, 'hash', 'Кто-то приглашает вас в «Guild»'],
  ])('%s', (_name, shown, count, icon, text) => {
    expect(barIcon(shown)).toBe(icon);
    expect(barText(shown, count)).toBe(text);
  });

  it('adds the failure and speaks English', () => {
    setLang('en');
    expect(barText(invite({ is_space: true }), 2, 'boom')).toBe('Ann invited you to the server “Guild” · 1 more · boom');
    expect(inviterName(invite({ inviter_name: '', inviter: null }))).toBe('Someone');
  });

  it('offers the invitations not put off, in order', () => {
    const list = [invite({ room_id: '!a:x' }), invite({ room_id: '!b:x' })];
    expect(offeredInvites(list, new Set()).map((i) => i.room_id)).toEqual(['!a:x', '!b:x']);
    expect(offeredInvites(list, new Set(['!a:x'])).map((i) => i.room_id)).toEqual(['!b:x']);
    expect(offeredInvites(undefined, new Set())).toEqual([]);
  });
});
