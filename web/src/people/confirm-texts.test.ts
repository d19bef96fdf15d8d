import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { confirmTexts } from './confirm-texts';
import { sketch } from '../testing/fixtures/records';

afterEach(() => setLang('ru'));

const snap = (voiceChannel: string | null): Snapshot => sketch<Snapshot>({
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob' } },
  servers: [{ id: '!s', name: 'Alpha' }],
  channels: { '!s': [{ id: 'voice:!talk', kind: 'voice', name: 'Talk' }] },
  dms: [],
  groups: [{ roomId: '!g', name: 'Trip', members: ['@me:x'] }],
  voice: voiceChannel ? { serverId: '!s', channelId: voiceChannel, streams: [] } : null,
});

describe('confirmations', () => {
  it.each([
    [{ kind: 'switchCall', userId: '@bob:x' }, 'voice:!talk', 'Позвонить Bob?', 'Сейчас вы в голосовом «Talk». Если позвонить, вы из него выйдете.', 'Выйти и позвонить'],
    [{ kind: 'switchCall', roomId: '!g' }, 'voice:!dm', 'Позвонить в «Trip»?', 'Сейчас вы в голосовом «звонок». Если позвонить, вы из него выйдете.', 'Выйти и позвонить'],
    [{ kind: 'leaveGroup', roomId: '!g' }, null, 'Выйти из «Trip»?', 'Вы больше не будете получать сообщения этой группы. Вернуться можно, только если вас снова позовут.', 'Выйти'],
    [{ kind: 'block', userId: '@bob:x' }, null, 'Заблокировать Bob?', 'Bob не сможет писать вам, звать в группы и звонить; если вы друзья — дружба закончится. Снять блокировку — Настройки → Конфиденциальность.', 'Заблокировать'],
    [{ kind: 'removeMember', roomId: '!g', userId: '@bob:x' }, null, 'Удалить Bob из группы?', 'Новые сообщения группы больше не будут приходить этому человеку. Вернуть можно кнопкой «Добавить друзей».', 'Удалить'],
  ] as const)('%j', (c, voice, title, body, action) => {
    expect(confirmTexts(snap(voice), c)).toMatchObject({ title, body, action });
  });

  it('speaks English', () => {
    setLang('en');
    expect(confirmTexts(snap(null), { kind: 'unfriend', userId: '@bob:x' })).toEqual({
      title: 'Remove Bob from friends?',
      body: 'The DM and its history stay. To be friends again, send a new request.',
      action: 'Remove',
      danger: true,
    });
  });
});
