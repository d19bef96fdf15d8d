// The confirmations of leaving and deleting: what each asks and what its button says.
import { tr } from '../lib/lang.svelte';

export type ManageConfirm = 'leave' | 'spaceDelete' | 'channelDelete' | 'categoryDelete';

export interface ConfirmTexts {
  title: string;
  text: string;
  confirm: string;
}

export function confirmTexts(kind: ManageConfirm, name: string): ConfirmTexts {
  switch (kind) {
    case 'leave':
      return {
        title: tr(`Покинуть «${name}»?`, `Leave “${name}”?`),
        text: tr(
          'Вы выйдете из сервера и всех его каналов. Вернуться можно по приглашению.',
          'You will leave the server and all its channels. You can come back with an invite.',
        ),
        confirm: tr('Покинуть', 'Leave'),
      };
    case 'spaceDelete':
      return {
        title: tr(`Удалить сервер «${name}»?`, `Delete the server “${name}”?`),
        text: tr(
          'Сервер и все его каналы пропадут у всех участников. Это не отменить.',
          'The server and all its channels disappear for every member. This cannot be undone.',
        ),
        confirm: tr('Удалить сервер', 'Delete server'),
      };
    case 'channelDelete':
      return {
        title: tr(`Удалить канал «${name}»?`, `Delete the channel “${name}”?`),
        text: tr('Канал пропадёт у всех участников сервера.', 'The channel disappears for every member of the server.'),
        confirm: tr('Удалить', 'Delete'),
      };
    case 'categoryDelete':
      return {
        title: tr(`Удалить категорию «${name}»?`, `Delete the category “${name}”?`),
        text: tr('Её каналы останутся на сервере, вне категорий.', 'Its channels stay on the server, outside categories.'),
        confirm: tr('Удалить', 'Delete'),
      };
  }
}
