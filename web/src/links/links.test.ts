import { describe, expect, it } from 'vitest';
import type { Snapshot } from '../stores/snapshot';
import { BUILTIN_PREVIEW_HOSTS, classifyLink, hostAllowed, messageLinks, rememberHost, webCardParts } from './links';
import { matrixCard } from './matrix-card';
import { readPreview } from './previews.svelte';

describe('messageLinks', () => {
  it('takes the first two distinct links without closing punctuation', () => {
    expect(messageLinks('see https://a.org/x, https://b.org/y. and https://c.org/z')).toEqual(['https://a.org/x', 'https://b.org/y']);
    expect(messageLinks('https://a.org/x and again https://a.org/x!')).toEqual(['https://a.org/x']);
    expect(messageLinks('«https://a.org/ру» <http://b.org/q?x=1> "https://c.org"')).toEqual(['https://a.org/ру', 'http://b.org/q?x=1']);
    expect(messageLinks('(see https://a.org/wiki/X_(y)) https://')).toEqual(['https://a.org/wiki/X_(y']);
  });
});

describe('allowed preview sites', () => {
  it('has 28 built-in sites and matches them with www., m. and subdomains', () => {
    expect(BUILTIN_PREVIEW_HOSTS).toHaveLength(28);
    expect(new Set(BUILTIN_PREVIEW_HOSTS).size).toBe(28);
    expect(['www.youtube.com', 'm.youtube.com', 'en.wikipedia.org', 'github.com'].map((h) => hostAllowed(h, []))).toEqual([true, true, true, true]);
    expect(['notyoutube.com', 'example.org'].map((h) => hostAllowed(h, []))).toEqual([false, false]);
    expect(hostAllowed('blog.example.org', ['example.org'])).toBe(true);
  });

  it('remembers 200 hosts at most, newest last', () => {
    const many = Array.from({ length: 200 }, (_, i) => `h${i}.org`);
    const next = rememberHost(many, 'www.new.org');
    expect(next).toHaveLength(200);
    expect(next[0]).toBe('h1.org');
    expect(next.at(-1)).toBe('new.org');
    expect(rememberHost(['a.org', 'b.org'], 'a.org')).toEqual(['b.org', 'a.org']);
  });
});

describe('classifyLink', () => {
  it.each([
    ['https://media.tenor.com/x/a.gif', 'gif'],
    ['https://matrix.to/#/!room:x', 'matrix'],
    ['https://matrix.to/#/%23general:x?via=x', 'matrix'],
    ['https://join.zorv.org/brelk/join#payload', 'invite'],
    ['https://brelk.zorv.org/t/Ab12Cd34', 'invite'],
    ['https://brelk.zorv.org/t/short', 'web'],
    ['https://brelk.zorv.org/register?token=abcdefghijklmnop', 'registration'],
    ['https://app.example.org/#/invite/xyz', 'web'],
    ['https://example.org/a.gif', 'web'],
    ['https://join.zorv.org/app/?stickers=abc0123456', 'pack'],
    ['https://matrix.to/#/%E0%A4%A', 'web'],
    ['https://brelk.zorv.org/r?token=%E0%A4%A', 'registration'],
    ['https://join.zorv.org/app/?stickers=ABC', 'web'],
  ])('%s', (url, kind) => {
    expect(classifyLink(url).kind).toBe(kind);
  });

  it('keeps the first 12 characters of a registration code and reads matrix targets', () => {
    expect(classifyLink('https://brelk.zorv.org/#/invite/ABCDEFGHIJKLMNOP')).toEqual({ kind: 'registration', url: 'https://brelk.zorv.org/#/invite/ABCDEFGHIJKLMNOP', code: 'ABCDEFGHIJKL' });
    expect(classifyLink('https://matrix.to/#/%23general:x?via=x')).toMatchObject({ target: { kind: 'alias', alias: '#general:x' } });
  });

  it('shows the web card’s letter, host and decoded path', () => {
    expect(webCardParts('https://www.example.org/%D0%BF%D1%83%D1%82%D1%8C/')).toEqual({ letter: 'E', host: 'example.org', path: '/путь' });
    expect(webCardParts('https://example.org/%E0%A4%A')).toMatchObject({ path: '/%E0%A4%A' });
  });
});

describe('matrixCard', () => {
  const snap = {
    me: '@me:x',
    users: { '@a:x': { presence: 'online' }, '@b:x': {} },
    servers: [{ id: '!s:x', name: 'Zorv', memberIds: ['@a:x', '@b:x'] }],
    channels: { '!s:x': [{ id: 'voice:!v:x', kind: 'voice', name: 'Lounge' }, { id: '!t:x', kind: 'text', name: 'general', alias: '#general:x' }] },
  } as unknown as Snapshot;
  it('finds the server, a voice channel by id, a text channel by alias, or nothing', () => {
    expect(matrixCard(snap, { kind: 'room', id: '!s:x' })).toMatchObject({ kind: 'server', online: 1, total: 2 });
    expect(matrixCard(snap, { kind: 'room', id: '!v:x' })).toMatchObject({ kind: 'channel', channel: { name: 'Lounge' } });
    expect(matrixCard(snap, { kind: 'alias', alias: '#general:x' })).toMatchObject({ kind: 'channel', channel: { name: 'general' } });
    expect(matrixCard(snap, { kind: 'room', id: '!other:x' })).toBeNull();
  });
});

describe('readPreview', () => {
  it('types the answer and keeps only data: pictures', () => {
    expect(readPreview({ title: 'T', desc: 'D', site: 'S', image: 'data:image/png;base64,AA' })).toEqual({ title: 'T', desc: 'D', site: 'S', image: 'data:image/png;base64,AA' });
    expect(readPreview({ image: 'https://tracker.example/p.png' }).image).toBeNull();
    expect(readPreview(null)).toEqual({ title: '', desc: '', site: '', image: null });
  });
});
