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

export type DndSpan = '1h' | '8h' | 'morning';

/** The do-not-disturb entry's timed choices. */
export const DND_SPANS: ReadonlyArray<{ id: DndSpan; label: Text }> = [
  { id: '1h', label: ['1 ч', '1 h'] },
  { id: '8h', label: ['8 ч', '8 h'] },
  { id: 'morning', label: ['до 8 утра', 'until 8 am'] },
];

/** When a timed do-not-disturb ends, in ms since 1970: the next 8:00 local time at least a minute away. */
export function dndEnd(span: DndSpan, now: Date): number {
  if (span === '1h') return now.getTime() + 60 * 60_000;
  if (span === '8h') return now.getTime() + 480 * 60_000;
  const morning = new Date(now);
  morning.setHours(8, 0, 0, 0);
  if (morning.getTime() - now.getTime() < 60_000) morning.setDate(morning.getDate() + 1);
  return morning.getTime();
}

/** Whether a stored end time has come. */
export const dndExpired = (until: unknown, now: number): boolean => typeof until === 'number' && until > 0 && now >= until;

/** The do-not-disturb preference a status choice leaves: set by "dnd" (no end time), cleared by any
 *  other choice while it is on, untouched otherwise. */
export function dndPatch(choice: PresenceStatus, dndOn: boolean): { dnd: boolean; dndUntil: number } | null {
  if (choice === 'dnd' || dndOn) return { dnd: choice === 'dnd', dndUntil: 0 };
  return null;
}
