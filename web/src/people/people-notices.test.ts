import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { handlePeopleNotice, type PeopleNoticeOutlet } from './people-notices';

afterEach(() => setLang('ru'));

function outlet() {
  const log: string[] = [];
  const toasts: Array<{ kind: string; text: string; ttl: number; key?: string; action?: { label: string; run: () => void } }> = [];
  const out: PeopleNoticeOutlet = {
    toast: (kind, text, opts) => toasts.push({ kind, text, ...opts }),
    mentionSound: () => log.push('sound'),
    openRequests: () => log.push('requests'),
    callBack: (room) => log.push('call ' + room),
  };
  return { out, log, toasts };
}

describe('people notices', () => {
  it.each([
    ['friend_request', 'Bob хочет добавить вас в друзья', 8000],
    ['call_declined', 'Bob отклонил(а) звонок', 4000],
    ['call_no_answer', 'Нет ответа — Bob не взял(а) трубку', 5000],
    ['call_ended', 'Звонок завершён', 3000],
    ['call_missed', 'Пропущенный звонок: Bob', 6000],
    ['server_unmuted', 'Модератор вернул вам звук — микрофон можно включить', 5000],
  ])('%s', (code, text, ttl) => {
    const { out, toasts } = outlet();
    handlePeopleNotice(code, { who: 'Bob', room: '!dm' }, out);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatchObject({ text, ttl });
  });

  it('sounds and opens the requests for a friend request, calls back from a missed call', () => {
    const { out, log, toasts } = outlet();
    handlePeopleNotice('friend_request', { who: 'Bob' }, out);
    toasts[0].action!.run();
    handlePeopleNotice('call_missed', { who: 'Bob', room: '!dm' }, out);
    toasts[1].action!.run();
    expect(log).toEqual(['sound', 'requests', 'call !dm']);
  });

  it.each(['call_ring', 'call_declined_one', 'server_muted', 'nope'])('%s gets no toast', (code) => {
    const { out, toasts } = outlet();
    handlePeopleNotice(code, { who: 'Bob' }, out);
    expect(toasts).toEqual([]);
  });

  it('speaks English and takes non-text arguments as empty', () => {
    setLang('en');
    const { out, toasts } = outlet();
    handlePeopleNotice('call_missed', { who: 42 }, out);
    expect(toasts[0].text).toBe('Missed call from ');
    expect(toasts[0].action).toBeUndefined();
  });
});
