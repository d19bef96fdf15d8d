import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import { composerNotice, leftText, untilText, voiceBlockText } from './timeout-texts';
import { sketch, type Sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi).getTime();
const NOW = at(2026, 3, 14, 9, 30);

describe('leftText', () => {
  it.each([
    [1, '1 мин', '1 min'],
    [59 * 60_000, '59 мин', '59 min'],
    [59 * 60_000 + 1, '1 ч 0 мин', '1 h 0 min'],
    [125 * 60_000, '2 ч 5 мин', '2 h 5 min'],
    [1440 * 60_000, '1 дн.', '1 d'],
    [2.6 * 1440 * 60_000, '3 дн.', '3 d'],
    [0, '1 мин', '1 min'],
  ])('%d ms', (ms, ru, en) => {
    expect(leftText(ms)).toBe(ru);
    setLang('en');
    expect(leftText(ms)).toBe(en);
  });
});

describe('untilText', () => {
  it('shows only the time today, the date on other days', () => {
    expect(untilText(at(2026, 3, 14, 18, 5), NOW, 'ru')).toBe('18:05');
    expect(untilText(at(2026, 3, 14, 18, 5), NOW, 'en')).toMatch(/^6:05\sPM$/);
    expect(untilText(at(2026, 3, 15, 8, 0), NOW, 'ru')).toMatch(/15 мар\.?,? 8:00/);
    expect(untilText(at(2026, 3, 15, 8, 0), NOW, 'en')).toMatch(/Mar 15,? 8:00\sAM/);
  });
});

const server = (extra: Sketch<ServerView>): ServerView => sketch<ServerView>({ id: '!s', name: 'S', ...extra });

describe('composerNotice', () => {
  it.each([
    ['no time-out', {}, null],
    ['a running own record', { myTimeout: { until: at(2026, 3, 14, 10, 0), reason: '' } }, 'У вас тайм-аут до 10:00 (ещё 30 мин) — пока можно только читать.'],
    ['a reason', { myTimeout: { until: at(2026, 3, 14, 10, 0), reason: 'спам' } }, 'У вас тайм-аут до 10:00 (ещё 30 мин) — пока можно только читать. Причина: спам'],
    ['an ended record', { myTimeout: { until: at(2026, 3, 14, 9, 0), reason: '' } }, 'Тайм-аут закончился в 9:00. Писать снова можно будет, как только кто-то из модераторов будет в сети — ограничение снимется само.'],
    ['only the members table', { timeouts: { '@me:x': at(2026, 3, 14, 11, 30) } }, 'У вас тайм-аут до 11:30 (ещё 2 ч 0 мин) — пока можно только читать.'],
    ['an ended table entry alone', { timeouts: { '@me:x': at(2026, 3, 14, 9, 0) } }, null],
  ])('%s', (_n, extra, wanted) => expect(composerNotice(server(extra), '@me:x', NOW)).toBe(wanted));
});

describe('voiceBlockText', () => {
  it('blocks while any record is there, even past its end', () => {
    const s = server({ myTimeout: { until: at(2026, 3, 14, 9, 5), reason: '' } });
    expect(voiceBlockText(s, '@me:x', 'ru')).toBe('У вас тайм-аут на этом сервере до 09:05 — голосовые каналы пока недоступны.');
    expect(voiceBlockText(s, '@me:x', 'en')).toBe('You are timed out on this server until 9:05 — voice channels are unavailable for now.');
    expect(voiceBlockText(server({}), '@me:x')).toBeNull();
    expect(voiceBlockText(server({ myTimeout: { until: 0, reason: '' } }), '@me:x')).toBeNull();
  });
});
