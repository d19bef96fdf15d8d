import { describe, expect, it } from 'vitest';
import { blockErrorText, canChangePassword, canVerify, deviceIcon, passwordHint, relativeTime, trustOf } from './sessions';

const device = (over: Partial<Parameters<typeof trustOf>[0]> = {}) => ({
  device_id: 'D',
  name: null,
  last_seen_ms: null,
  last_seen_ip: null,
  current: false,
  verified: false,
  e2ee: true,
  ...over,
});

describe('session list', () => {
  it('tells the time since last activity in steps', () => {
    const now = Date.UTC(2026, 11, 18, 12, 0, 0);
    const cases: Array<[number | null, string]> = [
      [null, 'давно'],
      [0, 'давно'],
      [now - 89_000, 'сейчас'],
      [now - 91_000, '2 мин назад'],
      [now - 59 * 60_000, '59 мин назад'],
      [now - 90 * 60_000, '2 ч назад'],
      [now - 23 * 3_600_000, '23 ч назад'],
    ];
    for (const [ms, text] of cases) expect(relativeTime(ms, 'ru', now)).toBe(text);
    expect(relativeTime(now - 5 * 86_400_000, 'en', now)).toBe('Dec 13');
    expect(relativeTime(Date.UTC(2025, 0, 2, 12), 'en', now)).toBe('Jan 2, 2025');
  });

  it('picks the icon from the name', () => {
    expect(deviceIcon('Brelk on Windows')).toBe('windows');
    expect(deviceIcon('Мой телефон')).toBe('phone');
    expect(deviceIcon('MacBook')).toBe('computer');
    expect(deviceIcon('winter')).toBe('monitor');
    expect(deviceIcon(null)).toBe('monitor');
  });

  it('offers verification only for another device with keys that is not verified', () => {
    expect(canVerify(device())).toBe(true);
    expect(canVerify(device({ current: true }))).toBe(false);
    expect(canVerify(device({ verified: true }))).toBe(false);
    expect(canVerify(device({ e2ee: false }))).toBe(false);
    expect([trustOf(device({ verified: true })), trustOf(device()), trustOf(device({ e2ee: false }))]).toEqual([
      'verified',
      'unverified',
      'nokeys',
    ]);
  });
});

describe('account forms', () => {
  it('a new password needs eight characters, the same twice and the current one', () => {
    expect(passwordHint('short', '')).toBe('short');
    expect(passwordHint('long enough', 'long enougg')).toBe('mismatch');
    expect(passwordHint('long enough', '')).toBe(null);
    expect(canChangePassword('old', 'long enough', 'long enough')).toBe(true);
    expect(canChangePassword('', 'long enough', 'long enough')).toBe(false);
    expect(canChangePassword('old', 'seven77', 'seven77')).toBe(false);
  });

  it('words the blocking refusals', () => {
    expect(blockErrorText('no such user', 'ru', 'alice')).toContain('Такого пользователя нет');
    expect(blockErrorText('себя заблокировать нельзя', 'en', 'alice')).toBe('You can’t block yourself.');
    expect(blockErrorText('ignore: [500] boom', 'en', 'alice')).toBe('ignore: [500] boom');
  });
});
