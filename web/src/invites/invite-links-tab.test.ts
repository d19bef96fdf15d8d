import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { createdLabel, linkLabel, linkStateLabel, mayRevoke, usesLabel, type InviteLinkView } from './invite-links-tab';

afterEach(() => setLang('ru'));

const now = 1_700_000_000_000;
const minutes = (n: number) => now + n * 60_000;
const link = (more: Partial<InviteLinkView> = {}): InviteLinkView => ({
  active: true, by: '@me:x', channel: null, created: now, expires: 0, id: 'abc123', maxUses: 0, url: 'https://join.zorv.org/t/AbCd1234', uses: 0, ...more,
});

describe('the Invites tab rows', () => {
  it.each([
    ['an inactive link at its limit', link({ active: false, maxUses: 5, uses: 5 }), 'исчерпана'],
    ['an inactive link below it', link({ active: false, maxUses: 5, uses: 2 }), 'истекла'],
    ['a link without expiry', link(), 'бессрочно'],
    ['20 minutes left', link({ expires: minutes(20) }), 'истекла'],
    ['30 minutes left', link({ expires: minutes(30) }), 'ещё 1 ч'],
    ['36 hours left', link({ expires: minutes(36 * 60) }), 'ещё 2 дн.'],
  ])('%s', (_name, view, shown) => {
    expect(linkStateLabel(view, now)).toBe(shown);
  });

  it('labels the link and its uses', () => {
    expect(linkLabel(link())).toBe('join.zorv.org/t/AbCd1234');
    expect(linkLabel(link({ url: null }))).toBe('abc123');
    expect(usesLabel(link({ uses: 2, maxUses: 5 }))).toBe('2/5 вошли');
    setLang('en');
    expect(usesLabel(link({ uses: 3 }))).toBe('3 joined');
    expect(linkStateLabel(link({ expires: minutes(120) }), now)).toBe('2 h left');
  });

  it('dates the link by day and month', () => {
    expect(createdLabel(Date.UTC(2026, 2, 5, 12), 'en')).toBe('5 Mar');
  });

  it('lets the maker or a member with the state right revoke active links', () => {
    expect(mayRevoke(link(), '@me:x', false)).toBe(true);
    expect(mayRevoke(link({ by: '@else:x' }), '@me:x', false)).toBe(false);
    expect(mayRevoke(link({ by: '@else:x' }), '@me:x', true)).toBe(true);
    expect(mayRevoke(link({ active: false }), '@me:x', true)).toBe(false);
  });
});
