import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import {
  bannerSubtitle, clockText, durationWords, readSummary, roomPermalink, runningTime, stripNames, stripText, summaryMessage,
  summaryText, voiceInviteText,
} from './calls';

afterEach(() => setLang('ru'));

describe('call summary messages', () => {
  it.each([
    [{ kind: 'missed' } as const, '📞 Brelk call · missed'],
    [{ kind: 'declined' } as const, '📞 Brelk call · declined'],
    [{ kind: 'done', seconds: 75 } as const, '📞 Brelk call · 1:15'],
    [{ kind: 'done', seconds: 3700 } as const, '📞 Brelk call · 1:01:40'],
    [{ kind: 'done', seconds: 7 } as const, '📞 Brelk call · 0:07'],
  ])('writes %j', (summary, text) => {
    expect(summaryMessage(summary)).toBe(text);
    expect(readSummary(text)).toEqual(summary);
  });

  it.each([
    ['📞 Brelk call · plan', null],
    ['📞 Brelk call · 1:5', null],
    ['Brelk call · missed', null],
    ['📞 Brelk call ·  12:05 ', { kind: 'done', seconds: 725 }],
  ])('reads %s', (text, want) => {
    expect(readSummary(text)).toEqual(want);
  });

  it.each([
    [{ kind: 'done', seconds: 75 } as const, 'Звонок · 1 минуту', 'Call · 1 minute'],
    [{ kind: 'done', seconds: 3700 } as const, 'Звонок · 1 час 2 минуты', 'Call · 1 hour 2 minutes'],
    [{ kind: 'done', seconds: 7200 } as const, 'Звонок · 2 часа', 'Call · 2 hours'],
    [{ kind: 'done', seconds: 0 } as const, 'Звонок · 0:01', 'Call · 0:01'],
    [{ kind: 'done', seconds: 42 } as const, 'Звонок · 0:42', 'Call · 0:42'],
    [{ kind: 'done', seconds: 660 } as const, 'Звонок · 11 минут', 'Call · 11 minutes'],
    [{ kind: 'missed' } as const, 'Пропущенный звонок', 'Missed call'],
    [{ kind: 'declined' } as const, 'Звонок отклонён', 'Call declined'],
  ])('shows %j', (summary, ru, en) => {
    expect(summaryText(summary)).toBe(ru);
    setLang('en');
    expect(summaryText(summary)).toBe(en);
  });

  it('words 21 and 5 hours by the Russian plural', () => {
    expect(durationWords(21 * 3600)).toBe('21 час');
    expect(durationWords(5 * 3600 + 22 * 60)).toBe('5 часов 22 минуты');
  });
});

describe('call strip and banner', () => {
  it.each([
    [0, ''],
    [999, ''],
    [1000, '0:01'],
    [65_000, '1:05'],
    [3_605_000, '1:00:05'],
  ])('running time after %i ms', (ms, want) => {
    expect(runningTime(1000, 1000 + ms)).toBe(want);
  });

  it('names the users and what the call is', () => {
    expect(stripNames(['Ann'])).toBe('Ann');
    expect(stripNames(['Ann', 'Bob'])).toBe('Ann, Bob');
    expect(stripNames(['Ann', 'Bob', 'Cat'])).toBe('Ann и ещё 2');
    expect(stripText({ live: true, users: ['a'] })).toBe('показывает экран в звонке');
    expect(stripText({ live: false, users: ['a', 'b'] })).toBe('идёт звонок');
    expect(stripText({ live: false, users: ['a'] })).toBe('в звонке, ждёт вас');
    expect(clockText(59)).toBe('0:59');
  });

  it.each([
    [{ incoming: true, group: 'Trip', video: false, encrypted: true }, 'звонит в «Trip» · зашифрован', 'is calling “Trip” · encrypted'],
    [{ incoming: true, group: 'Trip', video: false, encrypted: false }, 'звонит в «Trip» · без шифрования', 'is calling “Trip” · not encrypted'],
    [{ incoming: false, group: 'Trip', video: false, encrypted: true }, 'звоним в «Trip»…', 'calling “Trip”…'],
    [{ incoming: true, group: null, video: true, encrypted: true }, 'видеозвонок · зашифрован', 'video call · encrypted'],
    [{ incoming: true, group: null, video: true, encrypted: false }, 'видеозвонок · без шифрования', 'video call · not encrypted'],
    [{ incoming: true, group: null, video: false, encrypted: true }, 'звонит вам · личный звонок, зашифрован', 'is calling you · private, encrypted'],
    [
      { incoming: true, group: null, video: false, encrypted: false },
      'звонит вам · личный звонок, без шифрования',
      'is calling you · private, not encrypted',
    ],
    [{ incoming: false, group: null, video: true, encrypted: false }, 'вызов… ждём ответа', 'calling… waiting for an answer'],
  ])('banner subtitle %j', (call, ru, en) => {
    expect(bannerSubtitle(call)).toBe(ru);
    setLang('en');
    expect(bannerSubtitle(call)).toBe(en);
  });
});

describe('voice invitations', () => {
  it.each([
    ['!abc:example.org', 'https://matrix.to/#/!abc:example.org?via=example.org'],
    ['!abc:example.org:8448', 'https://matrix.to/#/!abc:example.org:8448?via=example.org:8448'],
    ['!abc', 'https://matrix.to/#/!abc'],
  ])('links %s', (room, link) => {
    expect(roomPermalink(room)).toBe(link);
  });
  it('words the invitation', () => {
    setLang('en');
    expect(voiceInviteText('Talk', '!t:x')).toBe('Join me in voice “Talk”: https://matrix.to/#/!t:x?via=x');
  });
});
