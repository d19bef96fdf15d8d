import { describe, expect, it } from 'vitest';
import {
  inviteLine,
  joinErrorText,
  linkInfoErrorText,
  linkUsageText,
  shortCodeFromText,
  type InviteLinkView,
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

describe('linkUsageText', () => {
  const link: InviteLinkView = { id: 'a', by: '@a:x', created: 0, expires: 0, maxUses: 0, uses: 2, channel: null, active: true, url: null };
  it('counts uses against the limit and names the expiry', () => {
    expect(linkUsageText(link, 'en')).toMatch(/^2 · /);
    expect(linkUsageText({ ...link, maxUses: 5 }, 'en')).toMatch(/^2\/5 · /);
    expect(linkUsageText({ ...link, expires: Date.UTC(2026, 4, 12) }, 'en')).toMatch(/05/);
  });
});
