// The words of the people views' confirmations.
import { tr } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { nameOf } from './friends';
import { groupTitle } from './groups';
import type { PeopleConfirm } from './people-state.svelte';

export interface ConfirmTexts {
  title: string;
  body: string;
  action: string;
  danger: boolean;
}

/** The name of the voice channel the user is in, or "call" when it is not a server channel. */
export function currentChannelName(snap: Snapshot | null): string {
  const id = snap?.voice?.channelId;
  for (const list of Object.values(snap?.channels ?? {})) {
    const c = (list ?? []).find((x) => x.id === id);
    if (c) return c.name;
  }
  return tr('звонок', 'call');
}

const groupOf = (snap: Snapshot | null, roomId: string) => (snap?.groups ?? []).find((g) => g.roomId === roomId) ?? null;

export function confirmTexts(snap: Snapshot | null, c: PeopleConfirm): ConfirmTexts {
  switch (c.kind) {
    case 'unfriend': {
      const name = nameOf(snap, c.userId);
      return {
        title: tr(`Удалить ${name} из друзей?`, `Remove ${name} from friends?`),
        body: tr('Личка и переписка останутся. Снова дружить — новой заявкой.', 'The DM and its history stay. To be friends again, send a new request.'),
        action: tr('Удалить', 'Remove'),
        danger: true,
      };
    }
    case 'block': {
      const name = nameOf(snap, c.userId);
      return {
        title: tr(`Заблокировать ${name}?`, `Block ${name}?`),
        body: tr(
          `${name} не сможет писать вам, звать в группы и звонить; если вы друзья — дружба закончится. Снять блокировку — Настройки → Конфиденциальность.`,
          `${name} won’t be able to message you, add you to groups or call you; if you are friends, the friendship ends. Unblock in Settings → Privacy.`,
        ),
        action: tr('Заблокировать', 'Block'),
        danger: true,
      };
    }
    case 'switchCall': {
      const channel = currentChannelName(snap);
      const title =
        'userId' in c
          ? tr(`Позвонить ${nameOf(snap, c.userId)}?`, `Call ${nameOf(snap, c.userId)}?`)
          : tr(`Позвонить в «${groupTitle(snap, groupOf(snap, c.roomId))}»?`, `Call “${groupTitle(snap, groupOf(snap, c.roomId))}”?`);
      return {
        title,
        body: tr(`Сейчас вы в голосовом «${channel}». Если позвонить, вы из него выйдете.`, `You are in voice “${channel}”. Calling will make you leave it.`),
        action: tr('Выйти и позвонить', 'Leave and call'),
        danger: false,
      };
    }
    case 'leaveGroup': {
      const group = groupTitle(snap, groupOf(snap, c.roomId));
      return {
        title: tr(`Выйти из «${group}»?`, `Leave “${group}”?`),
        body: tr(
          'Вы больше не будете получать сообщения этой группы. Вернуться можно, только если вас снова позовут.',
          'You won’t get this group’s messages anymore. You can come back only if someone adds you again.',
        ),
        action: tr('Выйти', 'Leave'),
        danger: true,
      };
    }
    case 'removeMember': {
      const name = nameOf(snap, c.userId);
      return {
        title: tr(`Удалить ${name} из группы?`, `Remove ${name} from the group?`),
        body: tr(
          'Новые сообщения группы больше не будут приходить этому человеку. Вернуть можно кнопкой «Добавить друзей».',
          'They won’t see new messages. You can add them back later.',
        ),
        action: tr('Удалить', 'Remove'),
        danger: true,
      };
    }
  }
}
