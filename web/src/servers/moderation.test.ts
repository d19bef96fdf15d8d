import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import {
  banToast, canAssignRole, canBan, canKick, canTimeout, displayName, outranksMember, reasonToSend, serverAllows,
  timeoutActive, timeoutLabel,
} from './moderation';
import { sketch, type Sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const server = (extra: Sketch<ServerView> = {}): ServerView => sketch<ServerView>({
  id: '!s', name: 'S', memberIds: ['@me:x', '@mod:x', '@m:x'], roles: { '@me:x': 50, '@mod:x': 50 }, myLevel: 50, ...extra,
});

describe('serverAllows', () => {
  it.each([
    [server(), 'ban', true],
    [server({ levels: { ban: 60 } }), 'ban', false],
    [server({ myLevel: 0 }), 'kick', false],
    [server({ id: 'other', myLevel: 100 }), 'kick', false],
    [null, 'kick', false],
  ] as const)('%#', (s, key, wanted) => expect(serverAllows(s, key)).toBe(wanted));
});

describe('member actions', () => {
  it.each([
    ['member below me', '@m:x', true],
    ['member at my level', '@mod:x', false],
    ['myself', '@me:x', false],
    ['not a member', '@out:x', false],
  ])('%s', (_n, who, wanted) => {
    expect(outranksMember(server(), '@m:x', '@me:x')).toBe(true);
    expect(canKick(server(), who, '@me:x')).toBe(wanted);
    expect(canBan(server(), who, '@me:x')).toBe(wanted);
  });

  it('a time-out needs both the kick and the power right', () => {
    expect(canTimeout(server({ levels: { power: 50 } }), '@m:x', '@me:x')).toBe(true);
    expect(canTimeout(server({ levels: { power: 100 } }), '@m:x', '@me:x')).toBe(false);
    expect(canTimeout(server({ levels: { kick: 60 } }), '@m:x', '@me:x')).toBe(false);
  });

  it('roles are handed out by owners only', () => {
    expect(canAssignRole(server(), '@m:x', '@me:x')).toBe(false);
    expect(canAssignRole(server({ myLevel: 100 }), '@m:x', '@me:x')).toBe(true);
  });
});

describe('texts', () => {
  it('names a member by the snapshot, else by the local part', () => {
    const snap = { users: { '@a:x': { name: 'Anna' } } } as never;
    expect(displayName(snap, '@a:x')).toBe('Anna');
    expect(displayName(snap, '@bob:x')).toBe('bob');
  });

  it.each([
    [10, 'en', '10 minutes'],
    [1440, 'ru', '1 день'],
    [7, 'ru', '7 мин'],
    [7, 'en', '7 min'],
  ] as const)('timeoutLabel(%i) in %s', (minutes, lang, wanted) => {
    setLang(lang);
    expect(timeoutLabel(minutes)).toBe(wanted);
  });

  it.each([
    [0, 5, 'Anna забанен(а)'],
    [24, 3, 'Anna забанен(а), удалено сообщений: 3'],
    [24, undefined, 'Anna забанен(а), удалено сообщений: 0'],
  ])('banToast with %i h', (hours, count, wanted) => expect(banToast('Anna', hours, count)).toBe(wanted));

  it('sends a blank reason as none', () => {
    expect(reasonToSend('   ')).toBeNull();
    expect(reasonToSend(' spam ')).toBe('spam');
  });

  it('a time-out is active until its end', () => {
    const s = server({ timeouts: { '@m:x': 1000 } });
    expect(timeoutActive(s, '@m:x', 999)).toBe(true);
    expect(timeoutActive(s, '@m:x', 1000)).toBe(false);
    expect(timeoutActive(s, '@mod:x', 0)).toBe(false);
  });
});
