import { describe, expect, it } from 'vitest';
import { sendMenuItems, sendStep } from './composer-send';
import { replyJumpTitle, replyPreviewText } from './reply-preview';

describe('replyPreviewText', () => {
  const earlier = ['Сообщение выше в истории', 'An earlier message'] as [string, string];
  it.each([
    [{ author: '', id: '$x', text: earlier }, false, 'Сообщение выше в истории', 'An earlier message'],
    [{ author: '@a', id: '$x', text: '🗑' }, true, 'Сообщение удалено', 'Message deleted'],
    [{ author: '@a', id: '$x', text: 'still cached' }, true, 'Сообщение удалено', 'Message deleted'],
    [{ author: '@a', id: '$x', text: '🏷 Стикер' }, false, '🏷 Стикер', '🏷 Sticker'],
    [{ author: '@a', id: '$x', text: 'hello' }, false, 'hello', 'hello'],
  ])('%o (deleted %s) reads %s / %s', (reply, deleted, ru, en) => {
    expect(replyPreviewText(reply, deleted, 'ru')).toBe(ru);
    expect(replyPreviewText(reply, deleted, 'en')).toBe(en);
  });
  it('titles the quote as the jump', () => {
    expect([replyJumpTitle('ru'), replyJumpTitle('en')]).toEqual(['Перейти к сообщению', 'Jump to message']);
  });
});

describe('sendStep', () => {
  it.each([
    ['hi  \n', false, 0, { kind: 'send', text: 'hi' }],
    ['   ', false, 0, { kind: 'nothing' }],
    ['', false, 2, { kind: 'send', text: '' }],
    ['', true, 2, { kind: 'nothing' }],
    ['a'.repeat(30_000) + '  ', false, 0, { kind: 'send', text: 'a'.repeat(30_000) }],
    ['a'.repeat(30_001), false, 0, { kind: 'long', text: 'a'.repeat(30_001) }],
  ])('%#', (text, editing, attachments, step) => {
    expect(sendStep(text, editing, attachments)).toEqual(step);
  });
  it('offers sending without sound from the button menu', () => {
    let silent = 0;
    const items = sendMenuItems(() => silent++, (ru) => ru);
    expect(items.map((i) => ('label' in i ? i.label : ''))).toEqual(['Отправить без звука']);
    (items[0] as { run: () => void }).run();
    expect(silent).toBe(1);
  });
});
