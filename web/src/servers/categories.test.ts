import { describe, expect, it } from 'vitest';
import type { ChannelView, ServerView } from '../stores/snapshot';
import { sketch } from '../testing/fixtures/records';
import { createCategory, deleteCategory, moveToCategory, renameCategory } from './categories';
import { categoryItems, channelListItems } from './category-menu';
import { channelGroups } from './servers';

const server = (myLevel = 100) =>
  sketch<ServerView>({ id: '!s', name: 'S', myLevel, levels: { channels: 50 }, categories: [{ id: 'c1', name: 'Main' }, { id: 'c2', name: 'Games' }] });
const channels = [
  sketch<ChannelView>({ id: '!a', kind: 'text', name: 'a', category: ['Текстовые каналы', 'Text channels'] }),
  sketch<ChannelView>({ id: '!b', kind: 'text', name: 'b', category: 'Main', categoryId: 'c1' }),
  sketch<ChannelView>({ id: 'voice:!v', kind: 'voice', name: 'v', category: 'Main', categoryId: 'c1' }),
];

describe('category edits', () => {
  it('creates a category at the end with a trimmed, capped name, keeping the map', () => {
    expect(createCategory(server(), channels, `  ${'x'.repeat(50)} `, 'c3')).toEqual({
      list: [{ id: 'c1', name: 'Main' }, { id: 'c2', name: 'Games' }, { id: 'c3', name: 'x'.repeat(40) }],
      of: { '!b': 'c1', '!v': 'c1' },
    });
    expect(createCategory(server(), channels, '   ')).toBeNull();
  });
  it('renames only to a new, non-blank name', () => {
    expect(renameCategory(server(), channels, 'c2', ' Play ')?.list[1]).toEqual({ id: 'c2', name: 'Play' });
    expect(renameCategory(server(), channels, 'c2', 'Games')).toBeNull();
    expect(renameCategory(server(), channels, 'c9', 'X')).toBeNull();
  });
  it('deletes a category and takes its channels out of it', () => {
    expect(deleteCategory(server(), channels, 'c1')).toEqual({ list: [{ id: 'c2', name: 'Games' }], of: {} });
  });
  it('moves a channel into a category or out of every one', () => {
    expect(moveToCategory(channels, '!a', 'c2')).toEqual({ '!a': 'c2', '!b': 'c1', '!v': 'c1' });
    expect(moveToCategory(channels, 'voice:!v', null)).toEqual({ '!b': 'c1' });
    expect(moveToCategory(channels, '!b', 'c1')).toBeNull();
  });
});

describe('channel groups', () => {
  it('lists the loose channels first, then every category in order, empty ones too', () => {
    expect(channelGroups(channels, server().categories).map((g) => [g.key, g.title, g.channels.length])).toEqual([
      ['text', 'Текстовые каналы', 1],
      ['c1', 'Main', 2],
      ['c2', 'Games', 0],
    ]);
  });
});

describe('category menus', () => {
  const labels = (items: ReturnType<typeof channelListItems>) => items.map((i) => ('label' in i ? i.label : '—'));
  it('offers a category’s own heading renaming and deleting, any heading a new category', () => {
    expect(labels(categoryItems(server(), 'c1', 'Main', () => {}))).toEqual([
      'Переименовать категорию', 'Удалить категорию', '—', 'Новый канал', 'Новая категория',
    ]);
    expect(labels(categoryItems(server(), 'text', 'Текстовые каналы', () => {}))).toEqual(['Новый канал', 'Новая категория']);
  });
  it('makes a channel from a category’s own heading inside it, from a kind’s heading outside every category', () => {
    const opened: unknown[] = [];
    const newChannel = (key: string) => categoryItems(server(), key, '', (d) => opened.push(d)).find((i) => 'label' in i && i.label === 'Новый канал');
    for (const key of ['c1', 'text']) (newChannel(key) as { run: () => void }).run();
    expect(opened).toEqual([{ kind: 'channel', serverId: server().id, categoryId: 'c1' }, { kind: 'channel', serverId: server().id }]);
  });
  it('offers nothing to those who may not manage channels', () => {
    expect(categoryItems(server(0), 'c1', 'Main', () => {})).toEqual([]);
    expect(channelListItems(server(0), () => {})).toEqual([]);
  });
});
