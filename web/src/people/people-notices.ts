// The toasts of the friends and calls notices (`brelk://notice` {code, args}).
import { tr } from '../lib/lang.svelte';
import type { ToastKind } from '../stores/state.svelte';

export interface PeopleNoticeOutlet {
  toast(kind: ToastKind, text: string, opts: { ttl: number; key?: string; action?: { label: string; run: () => void } }): void;
  /** The mention sound, when message sounds are on and do-not-disturb is off. */
  mentionSound(): void;
  openRequests(): void;
  callBack(roomId: string): void;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** Handles one notice of the people views; other codes are left alone. */
export function handlePeopleNotice(code: string, args: Record<string, unknown>, out: PeopleNoticeOutlet): void {
  const who = text(args.who);
  const room = text(args.room);
  switch (code) {
    case 'friend_request':
      out.mentionSound();
      out.toast('info', tr(`${who} хочет добавить вас в друзья`, `${who} wants to be your friend`), {
        ttl: 8000,
        action: { label: tr('Открыть', 'Open'), run: () => out.openRequests() },
      });
      return;
    case 'call_declined':
      out.toast('info', tr(`${who} отклонил(а) звонок`, `${who} declined the call`), { ttl: 4000 });
      return;
    case 'call_no_answer':
      out.toast('info', tr(`Нет ответа — ${who} не взял(а) трубку`, `No answer — ${who} didn’t pick up`), { ttl: 5000 });
      return;
    case 'call_ended':
      out.toast('info', tr('Звонок завершён', 'Call ended'), { ttl: 3000 });
      return;
    case 'call_missed':
      out.toast('info', tr(`Пропущенный звонок: ${who}`, `Missed call from ${who}`), {
        ttl: 6000,
        action: room ? { label: tr('Перезвонить', 'Call back'), run: () => out.callBack(room) } : undefined,
      });
      return;
    case 'server_unmuted':
      // Takes the place of the moderator's mute toast.
      out.toast('ok', tr('Модератор вернул вам звук — микрофон можно включить', 'A moderator unmuted you — you can turn your mic on'), {
        ttl: 5000,
        key: 'server-mute',
      });
      return;
    default:
      return;
  }
}
