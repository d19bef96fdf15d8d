import { describe, expect, it, vi } from 'vitest';
import type { ChannelView, ServerView } from '../stores/snapshot';
import { sketch } from '../testing/fixtures/records';
import { isSep, type MenuEntry, type MenuItem } from '../menu/menu';
import { channelManageItems, mayPost, whoSeesChoices, type ChannelActions } from './channel-access';
import { firstChannelToOpen } from '../stores/navigation';

const roles = [
  { id: 'b', name: 'Elder', color: '', level: 80 },
  { id: 'a', name: 'Helper', color: '', level: 20 },
  { id: 'm', name: 'Mod-like', color: '', level: 50 },
];
const server = (myLevel = 100, channels = 50) =>
  sketch<ServerView>({ id: '!s', name: 'S', myLevel, levels: { channels }, customRoles: roles });
const channel = (fields: Partial<ChannelView> = {}) => sketch<ChannelView>({ id: '!c', kind: 'text', name: 'general', ...fields });

const checkedLabel = (c: ChannelView) => whoSeesChoices(server(), c).filter((x) => x.checked).map((x) => x.label);

describe('whoSeesChoices', () => {
  it('lists everyone, moderators, then the custom roles lowest first, skipping the moderator level', () => {
    expect(whoSeesChoices(server(), channel()).map((c) => [c.label, c.change])).toEqual([
      ['Все участники сервера', { private: false }],
      ['Модераторы и владелец', { private: true, minLevel: 50 }],
      ['Роль «Helper» и выше', { private: true, minLevel: 20 }],
      ['Роль «Elder» и выше', { private: true, minLevel: 80 }],
    ]);
  });
  it.each([
    [{}, 'Все участники сервера'],
    [{ private: true, minLevel: 0 }, 'Модераторы и владелец'],
    [{ private: true, minLevel: 50 }, 'Модераторы и владелец'],
    [{ private: true, minLevel: 80 }, 'Роль «Elder» и выше'],
  ] as const)('checks the one the channel has: %o', (fields, label) => expect(checkedLabel(channel(fields))).toEqual([label]));
});

describe('channelManageItems', () => {
  const actions = () => ({ rename: vi.fn(), remove: vi.fn(), access: vi.fn(), forum: vi.fn() }) satisfies ChannelActions;
  const entries = (items: MenuItem[]) => items.filter((i): i is MenuEntry => !isSep(i) && 'label' in i && !('slider' in i));

  it('offers nothing to those who may not manage channels', () => {
    expect(channelManageItems(server(50, 100), channel(), actions())).toEqual([]);
    expect(channelManageItems(sketch<ServerView>({ id: 'other', name: 'x', myLevel: 100 }), channel(), actions())).toEqual([]);
  });
  it('gives a text channel read-only and forum toggles, a voice channel neither', () => {
    const text = entries(channelManageItems(server(), channel({ readOnly: true }), actions())).map((e) => [e.label, e.checked ?? null]);
    expect(text).toEqual([
      ['Переименовать канал', null],
      ['Кто видит канал', null],
      ['Только чтение', true],
      ['Форум (темы с ветками)', false],
      ['Удалить канал', null],
    ]);
    const voice = entries(channelManageItems(server(), channel({ id: 'voice:!v', kind: 'voice' }), actions())).map((e) => e.label);
    expect(voice).toEqual(['Переименовать канал', 'Кто видит канал', 'Удалить канал']);
  });
  it('sends one setting per change and nothing for the choice already made', () => {
    const act = actions();
    const items = entries(channelManageItems(server(), channel({ readOnly: true, forum: false }), act));
    const [, sees, readOnly, forum] = items;
    sees.sub?.forEach((entry) => !isSep(entry) && entry.run?.());
    readOnly.run?.();
    forum.run?.();
    expect(act.access.mock.calls).toEqual([
      [{ private: true, minLevel: 50 }],
      [{ private: true, minLevel: 20 }],
      [{ private: true, minLevel: 80 }],
      [{ readOnly: false }],
    ]);
    expect(act.forum).toHaveBeenCalledWith(true);
  });
});

describe('posting and opening', () => {
  it('lets a user post unless the record says otherwise', () => {
    expect(mayPost(channel())).toBe(true);
    expect(mayPost(null)).toBe(true);
    expect(mayPost(channel({ canSend: false }))).toBe(false);
  });
  it('opens a server on its first open text channel, else its first text channel', () => {
    const news = channel({ id: '!news', readOnly: true });
    const staff = channel({ id: '!staff', private: true });
    const chat = channel({ id: '!chat' });
    const talk = channel({ id: 'voice:!talk', kind: 'voice' });
    expect(firstChannelToOpen([talk, news, staff, chat])?.id).toBe('!chat');
    expect(firstChannelToOpen([talk, news, staff])?.id).toBe('!news');
    expect(firstChannelToOpen([talk])).toBeNull();
  });
});
