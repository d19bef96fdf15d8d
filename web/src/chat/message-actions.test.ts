import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from './timeline';
import { messageActions, messageMenuItems, quickReactions, type MessageHandlers } from './message-actions';

const message = (fields: Partial<ChatMessage> = {}) => ({ id: '$m', author: '@bob:x', text: 'hi', ts: 1, ...fields }) as ChatMessage;
const handlers = (fields: Partial<MessageHandlers> = {}): MessageHandlers => ({
  own: false, pinned: false, onReply: vi.fn(), onEdit: vi.fn(), onDelete: vi.fn(), onMarkUnread: vi.fn(), ...fields,
});

describe('messageActions', () => {
  it.each([
    ['another’s message', message(), handlers({ onReport: vi.fn() }), ['reply', 'unread', 'report']],
    ['an own message', message({ author: '@me:x' }), handlers({ own: true, onReadBy: vi.fn() }), ['reply', 'edit', 'delete', 'read-by']],
    ['with every right', message({ file: { name: 'a' } } as Partial<ChatMessage>), handlers({ onThread: vi.fn(), onPin: vi.fn(), pinned: true, onForward: vi.fn(), onDownload: vi.fn() }),
      ['reply', 'thread', 'unpin', 'forward', 'download', 'unread']],
    ['another’s message with the redaction level', message(), handlers({ mayDeleteOthers: true, onReport: vi.fn() }), ['reply', 'unread', 'delete', 'report']],
    ['a message not sent yet has no thread', message({ id: 'local-1' }), handlers({ onThread: vi.fn() }), ['reply', 'unread']],
  ])('%s', (_n, m, h, ids) => expect(messageActions(m, h).map((a) => a.id)).toEqual(ids));

  it('pins or unpins as the message stands', () => {
    const onPin = vi.fn();
    messageActions(message(), handlers({ onPin })).find((a) => a.id === 'pin')?.run();
    expect(onPin).toHaveBeenCalledWith(true);
  });
});

describe('the message menu', () => {
  it('offers copying a text message after replying', () => {
    const copy = vi.fn();
    const items = messageMenuItems(message(), messageActions(message(), handlers()), copy) as Array<{ label: string; run: () => void }>;
    expect(items.map((i) => i.label)).toEqual(['Ответить', 'Копировать текст', 'Не прочитано']);
    items[1].run();
    expect(copy).toHaveBeenCalledWith('hi');
  });
  it('puts the reactions a message carries first among six', () => {
    expect(quickReactions(message({ reactions: [{ emoji: '🎉', count: 2, mine: false }] } as Partial<ChatMessage>))).toEqual(['🎉', '👍', '❤️', '😂', '😮', '😢']);
  });
});
