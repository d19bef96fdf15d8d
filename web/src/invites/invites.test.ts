import { describe, expect, it } from 'vitest';
import {
  inviteLine,
  decodeJoinToken,
  joinErrorText,
  linkInfoErrorText,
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
    [`2.s.id.${key.slice(1)}.`, null],
    ['https://join.zorv.org/t/AbCd1234', null],
  ])('%s', (text, wanted) => {
    expect(decodeJoinToken(text)).toEqual(wanted);
  });
});
