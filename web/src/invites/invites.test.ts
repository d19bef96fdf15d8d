import { describe, expect, it } from 'vitest';
import {
  inviteLine,
  decodeJoinToken,
  joinErrorText,
  linkInfoErrorText,
  pendingTitle,
  alreadyHereText,
  cardChannelLine,
  cardInviteLine,
  serverJoinedText,
  shortCodeFromText,
} from './invites';

describe('shortCodeFromText', () => {
  it.each([
    ['https://join.zorv.org/t/AbCd1234', 'AbCd1234'],
    ['look: www.brelk.zorv.org/t/ZZZZ9999?x=1', 'ZZZZ9999'],
    ['join.zorv.org/t/AbCd12345', null],
    ['join.zorv.org/t/AbCd123', null],
    ['https://example.org/t/AbCd1234', null],
    ['https://join.zorv.org/brelk/join#2.a.b.c', null],
  ])('%s', (text, code) => {
    expect(shortCodeFromText(text)).toBe(code);
  });
});

describe('join dialog texts', () => {
  it('names a link that is gone, a cut link and a missing connection', () => {
    expect(linkInfoErrorText('code:link_gone: x', 'https://join.zorv.org/t/AbCd1234')).toMatch(/^Ссылка не найдена|^Link not found/);
    expect(linkInfoErrorText('short link: timed out', 'https://join.zorv.org/t/AbCd1234')).toMatch(/нет связи|no connection/);
    expect(linkInfoErrorText('bad', 'https://join.zorv.org/t/AbC')).toMatch(/обрезана|cut off/);
    expect(linkInfoErrorText('bad', 'https://join.zorv.org/brelk/jo')).toMatch(/не ссылка-приглашение|not a Brelk invite/);
    expect(linkInfoErrorText('bad', 'https://join.zorv.org/brelk/join#2.s')).toMatch(/обрезана|cut off/);
    expect(linkInfoErrorText('bad', 'hello')).toBe('Это не ссылка-приглашение Brelk. Она выглядит так: https://join.zorv.org/t/Ab3dE7gH');
  });
  it('words the invite card of a message', () => {
    expect(cardInviteLine('Ann')).toBe('Ann приглашает на сервер');
    expect(cardInviteLine(null)).toBe('Приглашение на сервер');
    expect(cardChannelLine({ kind: 'voice', name: 'Talk' })).toBe('Голосовой «Talk»');
    expect(cardChannelLine({ kind: 'text', name: 'general' })).toBe('#general');
    expect(alreadyHereText(true)).toBe('Вы уже здесь — открыть канал');
    expect(alreadyHereText(false)).toBe('Вы уже здесь — открыть');
  });
  it('names the request sent and the server entered', () => {
    expect(pendingTitle('Guild')).toBe('Запрос в «Guild» отправлен');
    expect(serverJoinedText('Guild')).toBe('Вы на сервере «Guild»');
  });
  it('tells a closed link from other failures', () => {
    expect(joinErrorText('code:link_forbidden: x', 'x')).toMatch(/больше не действует|no longer works/);
    expect(joinErrorText('knock: [403 / m_forbidden]', 'x')).toMatch(/больше не действует|no longer works/);
    expect(joinErrorText('knock: offline', 'offline')).toMatch(/offline$/);
  });
  it('says who invites and whether a channel opens', () => {
    const info = { serverId: '!s', name: 'G', by: 'Ann', channel: '!c', registration: null };
    expect(inviteLine(info)).toMatch(/Ann/);
    expect(inviteLine(info)).toMatch(/канал|channel/);
    expect(inviteLine({ ...info, by: null, channel: null })).toMatch(/^(Приглашение на сервер|Server invite)$/);
  });
});

describe('decodeJoinToken', () => {
  const key = '0123456789abcdef';
  it.each([
    // The same links the native decoder reads.
    [`https://join.zorv.org/brelk/join#2.s.id.${key}.`, { s: '!s:zorv.org', l: 'id', k: key, n: '' }],
    [`see https://join.zorv.org/brelk/join#2.s.id.${key}.R3VpbGQ..c.Qm8 and more`,
      { s: '!s:zorv.org', l: 'id', k: key, n: 'Guild', c: '!c:zorv.org', by: 'Bo' }],
    [`zorv-brelk://join#2.~c3BhY2U6b3RoZXIubmV0.id.${key}.`, { s: '!space:other.net', l: 'id', k: key, n: '' }],
    [`2.s.id.${key}.`, { s: '!s:zorv.org', l: 'id', k: key, n: '' }],
    [`2.s.id.${key}`, null],
    [`2.s..${key}.`, null],
    [`2.s.id.${key.slice(1)}.R3VpbGQ`, null],
    // The JSON form, base64url.
    [`zorv-brelk://join#${btoa(JSON.stringify({ s: '!a:x', k: 'key', n: 'G', c: '!c:x' })).replace(/=+$/, '')}`,
      { s: '!a:x', l: '', k: 'key', n: 'G', c: '!c:x' }],
    [`zorv-brelk://join#${btoa(JSON.stringify({ s: '!a:x', l: 'id' })).replace(/=+$/, '')}`, null],
    [`2.s.id.${key.slice(1)}.`, null],
    ['https://join.zorv.org/t/AbCd1234', null],
  ])('%s', (text, wanted) => {
    expect(decodeJoinToken(text)).toEqual(wanted);
  });
});
