// The presence statuses the user picks from the status menu.
import type { Text } from '../lib/lang.svelte';

export type PresenceStatus = 'online' | 'dnd' | 'invisible';

export const STATUSES: ReadonlyArray<{ id: PresenceStatus; label: Text; hint: Text }> = [
  { id: 'online', label: ['В сети', 'Online'], hint: ['Все видят, что вы здесь', 'Everyone sees you’re here'] },
  { id: 'dnd', label: ['Не беспокоить', 'Do not disturb'], hint: ['Без уведомлений и звуков', 'No notifications or sounds'] },
  { id: 'invisible', label: ['Невидимка', 'Invisible'], hint: ['Для других — не в сети, а вы всё видите', 'Shown as offline, you still see everything'] },
];

/** The snapshot's status, "online" when it names none of the three. */
export const statusOf = (value: unknown): PresenceStatus =>
  value === 'dnd' || value === 'invisible' ? value : 'online';
