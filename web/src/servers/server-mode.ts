// The server's mode as the permissions tab shows and changes it.
import { tr } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import { rightLevel } from './moderation';

export type ServerMode = 'closed' | 'open' | 'community';

export interface ModeOption {
  id: ServerMode;
  icon: string;
  name: readonly [string, string];
  text: readonly [string, string];
}

export const MODE_OPTIONS: readonly ModeOption[] = [
  {
    id: 'closed',
    icon: 'lock',
    name: ['Закрытый', 'Closed'],
    text: ['Приглашают и делают ссылки только владелец и модераторы.', 'Only the owner and moderators invite and create links.'],
  },
  {
    id: 'open',
    icon: 'users',
    name: ['Открытый', 'Open'],
    text: [
      'Любой участник зовёт друзей и делает ссылки; по ссылке впускает Brelk участника в сети.',
      'Any member invites friends and creates links; a member’s Brelk lets people in.',
    ],
  },
  {
    id: 'community',
    icon: 'globe',
    name: ['Сообщество', 'Community'],
    text: [
      'Сервер в каталоге «Найти сервер»: войти может любой — сразу, без приглашения.',
      'Listed in “Find a server”: anyone can join right away, no invite.',
    ],
  },
];

const CLOSED_INVITE_LEVEL = 50;

/** The record's mode, else closed or open by the space's invite level (0 when absent). */
export function currentMode(server: ServerView | null | undefined): ServerMode {
  const mode = server?.mode;
  if (mode === 'closed' || mode === 'open' || mode === 'community') return mode;
  const invite = typeof server?.levels?.invite === 'number' ? rightLevel(server, 'invite') : 0;
  return invite >= CLOSED_INVITE_LEVEL ? 'closed' : 'open';
}

export const MODE_TOAST_MS = 3000;

export function modeToast(mode: ServerMode): string {
  if (mode === 'community')
    return tr('Сервер стал сообществом — он в каталоге «Найти сервер»', 'The server is a community now — it’s in “Find a server”');
  return mode === 'closed' ? tr('Сервер закрытый', 'The server is closed') : tr('Сервер открытый', 'The server is open');
}
