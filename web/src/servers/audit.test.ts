import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import { auditFilter, auditShown, auditTime, describeAudit, type AuditEntry } from './audit';

afterEach(() => setLang('ru'));

const names: Record<string, string> = { '@anna:x': 'Anna', '@bob:x': 'Bob' };
const ctx = {
  server: { id: '!s', name: 'S', customRoles: [{ id: 'h', name: 'Helper', color: '', level: 30 }] } as ServerView,
  nameOf: (id: string) => names[id] ?? id.replace(/^@/, '').split(':')[0],
};
const entry = (action: string, target = '@bob:x', detail = ''): AuditEntry => ({ ts: 1, actor: '@anna:x', action, target, detail });

describe('describeAudit', () => {
  it.each([
    [entry('kick'), 'выгнал(а) Bob', 'kicked Bob'],
    [entry('ban', '@bob:x', 'spam'), 'забанил(а) Bob — spam', 'banned Bob — spam'],
    [entry('unban', '@carl:y'), 'разбанил(а) carl', 'unbanned carl'],
    [entry('role', '@bob:x', '0→30'), 'выдал(а) Bob роль «Helper»', 'gave Bob the “Helper” role'],
    [entry('role', '@bob:x', '50→100'), 'выдал(а) Bob роль «Владелец»', 'gave Bob the “Owner” role'],
    [entry('role', '@bob:x', '30→0'), 'снял(а) роль с Bob', 'removed Bob’s role'],
    [entry('timeout', '@bob:x', '|спам'), 'дал(а) тайм-аут Bob до ? — спам', 'timed out Bob until ? — спам'],
    [entry('untimeout'), 'снял(а) тайм-аут с Bob', 'removed the timeout from Bob'],
    [entry('channel_create', '!c', 'general'), 'создал(а) канал «general»', 'created channel “general”'],
    [entry('channel_delete', '!c', ''), 'удалил(а) канал', 'deleted a channel'],
    [entry('channel_delete', '!c', 'old'), 'удалил(а) канал «old»', 'deleted a channel “old”'],
    [entry('channel_rename', 'b', 'a → b'), 'переименовал(а) канал: a → b', 'renamed a channel: a → b'],
    [entry('channel_access', 'news', 'private'), 'сделал(а) канал «news» приватным', 'made “news” private'],
    [entry('channel_access', 'news', 'public'), 'открыл(а) канал «news» для всех', 'opened “news” to everyone'],
    [entry('channel_access', 'news', 'readonly'), 'сделал(а) канал «news» только для чтения', 'made “news” read-only'],
    [entry('channel_access', 'news', 'writable'), 'разрешил(а) всем писать в «news»', 'let everyone post in “news”'],
    [entry('link_create', 'L1'), 'создал(а) ссылку-приглашение', 'created an invite link'],
    [entry('link_revoke', 'L1'), 'отозвал(а) ссылку-приглашение', 'revoked an invite link'],
    [entry('server_rename', 'S', 'A → B'), 'переименовал(а) сервер: A → B', 'renamed the server: A → B'],
    [entry('server_perms', '', 'invite 50'), 'закрыл(а) сервер: приглашают только модераторы', 'closed the server: only moderators invite'],
    [entry('server_perms', '', 'invite 0'), 'открыл(а) сервер: приглашать могут все', 'opened the server: everyone can invite'],
    [entry('server_community', ''), 'сделал(а) сервер сообществом (публичным)', 'made the server a public community'],
    [entry('server_private', ''), 'убрал(а) сервер из каталога (не сообщество)', 'removed the server from the directory'],
    [entry('category_create', '', 'Main'), 'создал(а) категорию «Main»', 'created category “Main”'],
    [entry('category_rename', '', 'Main'), 'переименовал(а) категорию в «Main»', 'renamed a category to “Main”'],
    [entry('category_delete', '', 'Main'), 'удалил(а) категорию «Main»', 'deleted category “Main”'],
    [entry('category_move', ''), 'перенёс(ла) канал в другую категорию', 'moved a channel to another category'],
    [entry('voice_mute', '@bob:x', 'Lounge'), 'заглушил(а) Bob для всех в «Lounge»', 'muted Bob for everyone in “Lounge”'],
    [entry('voice_unmute', '@bob:x', 'Lounge'), 'вернул(а) звук Bob в «Lounge»', 'unmuted Bob in “Lounge”'],
    [entry('voice_move', '@bob:x', 'Lounge|Games'), 'переместил(а) Bob из «Lounge» в «Games»', 'moved Bob from “Lounge” to “Games”'],
    [entry('voice_disconnect', '@bob:x', 'Lounge'), 'отключил(а) Bob от «Lounge»', 'disconnected Bob from “Lounge”'],
    [entry('something_new'), 'изменил(а) настройки сервера', 'changed server settings'],
  ])('%j', (e, ru, en) => {
    expect(describeAudit(e, ctx)).toBe(ru);
    setLang('en');
    expect(describeAudit(e, ctx)).toBe(en);
  });

  it('writes a time-out end as a date', () => {
    const until = new Date(2026, 2, 15, 8, 0).getTime();
    expect(describeAudit(entry('timeout', '@bob:x', `${until}|`), ctx)).toBe(`дал(а) тайм-аут Bob до ${auditTime(until, 'ru')}`);
  });
});

describe('auditFilter', () => {
  const list = [
    entry('ban', '@bob:x', 'ads'),
    { ...entry('kick', '@anna:x'), actor: '@bob:x' },
    entry('link_create', 'L1'),
    { ...entry('link_create', 'L2'), actor: '@brelk-gate:x' },
    entry('kick', '@brelk-gate:x'),
    entry('ban', '@carl:x', 'told to by @brelk-gate:x'),
  ];
  it('hides what the service account did or had done to it, not what a reason names', () => {
    expect(list.map(auditShown)).toEqual([true, true, true, false, false, true]);
  });
  it.each([
    ['', [0, 1, 2, 5]],
    ['  BOB ', [0, 1]],
    ['ссылку', [2]],
    ['gate', [5]],
    ['nobody', []],
  ])('search %j', (search, wanted) => {
    expect(auditFilter(list, search, ctx)).toEqual(wanted.map((i) => list[i]));
  });
});
