import { afterEach, describe, expect, it } from 'vitest';
import type { Notice, NoticeCode } from '../bridge/records';
import { setLang } from '../lib/lang.svelte';
import { handleNotice, type NoticeOutlet, type NoticeToastOptions } from './notices';

afterEach(() => setLang('en'));
setLang('en');

function recorder(dnd = false, channel: string | null = null) {
  const seen: string[] = [];
  const toasts: Array<{ text: string } & NoticeToastOptions> = [];
  const out: NoticeOutlet = {
    toast: (kind, text, opts = {}) => {
      seen.push(`${kind}: ${text}`);
      toasts.push({ text, ...opts });
    },
    cue: (kind) => seen.push(`cue ${kind}`),
    dnd: () => dnd,
    openRoom: (room) => seen.push(`open ${room}`),
    joinVoice: (channel) => seen.push(`join ${channel}`),
    voiceChannel: () => channel,
    rejoinVoice: (channel) => seen.push(`rejoin ${channel}`),
    openRequests: () => seen.push('requests'),
    callBack: (room) => seen.push(`call ${room}`),
  };
  /** Presses the action of the last toast. */
  const press = () => toasts.at(-1)?.action?.run();
  return { out, seen, toasts, press };
}

const cases: Array<[Notice, string[]]> = [
  [{ code: 'back_online', args: {} }, ['ok: Back online']],
  [{ code: 'route', args: { detour: true } }, ['info: The direct path to the server is blocked — Brelk connects another way']],
  [{ code: 'route', args: { detour: false } }, ['ok: The direct path to the server is open again']],
  [{ code: 'invited', args: { room: '!new', name: 'Plans' } }, ['info: You were added to “Plans”']],
  [{ code: 'invited', args: { room: '!new', name: '' } }, ['info: You were added to “!new”']],
  [{ code: 'message', args: { room: '!r', who: 'Ann', place: '#general', mention: false } }, ['cue message']],
  [{ code: 'message', args: { room: '!r', who: 'Ann', place: '#general', mention: true } }, ['cue mention', 'info: Ann mentioned you in #general']],
  [{ code: 'message_sound', args: { mention: true } }, ['cue mention']],
  [{ code: 'message_sound', args: { mention: false } }, ['cue message']],
  [{ code: 'sfu_fallback', args: { from: 'a', to: 'b' } }, ['warn: The main voice server is down, the call goes through b']],
  [{ code: 'mic_missing', args: { name: 'USB' } }, ['warn: Microphone “USB” not found, another one is used']],
  [{ code: 'out_missing', args: { name: 'Headset' } }, ['warn: Output “Headset” not found, another one is used']],
  [{ code: 'no_mic', args: { name: '' } }, ['warn: No microphone found: nobody can hear you']],
  [{ code: 'mic_gone', args: { name: 'USB', now: 'Built-in' } }, ['warn: Microphone “USB” was unplugged, now “Built-in”']],
  [{ code: 'out_gone', args: { name: 'Headset', now: '' } }, ['warn: Output “Headset” was unplugged']],
  [{ code: 'voice_elsewhere', args: { room: 'voice:!v' } }, ['info: You joined this call from another device']],
  [{ code: 'voice_back', args: {} }, ['cue voiceBack', 'ok: Voice is back']],
  [{ code: 'voice_ended', args: { reason: 'kicked', by: 'Mod' } }, ['cue voiceLost', 'warn: You were removed from the voice channel']],
  [{ code: 'voice_ended', args: { reason: 'network' } }, ['cue voiceLost', 'warn: The voice call dropped: the connection was lost']],
  [{ code: 'voice_ended', args: { reason: 'server' } }, ['cue voiceLost', 'warn: Your voice call dropped']],
  [{ code: 'voice_moving', args: { by: 'Mod', name: 'Lounge' } }, ['info: Mod is moving you to “Lounge”']],
  [{ code: 'voice_moved', args: { by: 'Mod', to: 'voice:!l', name: 'Lounge' } }, ['ok: Mod moved you to “Lounge”']],
  [{ code: 'voice_moved', args: { by: 'Mod', to: 'voice:!l', name: '' } }, ['ok: Mod moved you to another voice channel']],
  [{ code: 'left_alone', args: {} }, ['cue voiceLost', 'info: You were alone in the channel, so Brelk left it']],
  [{ code: 'camera_lost', args: { name: 'C920' } }, ['warn: Camera “C920” stopped responding and was turned off']],
  [{ code: 'camera_lost', args: { name: '' } }, ['warn: The camera stopped responding and was turned off']],
  [{ code: 'server_muted', args: { by: 'moderator' } }, ['warn: A moderator muted you']],
  [{ code: 'server_unmuted', args: {} }, ['ok: A moderator unmuted you — you can turn your mic on']],
  [{ code: 'friend_request', args: { room: '!dm', who: 'Bob' } }, ['cue mention', 'info: Bob wants to be your friend']],
  [{ code: 'call_ring', args: { room: '!dm', who: 'Bob', group: null, video: false } }, []],
  [{ code: 'call_missed', args: { room: '!dm', who: 'Bob' } }, ['info: Missed call from Bob']],
  [{ code: 'call_declined', args: { room: '!dm', who: 'Bob' } }, ['info: Bob declined the call']],
  [{ code: 'call_declined_one', args: { room: '!g', who: 'Bob' } }, []],
  [{ code: 'call_no_answer', args: { room: '!dm', who: 'Bob' } }, ['info: No answer — Bob didn’t pick up']],
  [{ code: 'call_ended', args: { room: '!dm' } }, ['info: Call ended']],
  [{ code: 'channel_deleted', args: { room: '!c', name: 'general' } }, ['info: The channel “general” was deleted']],
  [{ code: 'channel_deleted', args: { room: '!c', name: '' } }, ['info: A channel was deleted']],
  [{ code: 'space_deleted', args: { room: '!s', name: 'Guild' } }, ['info: The server “Guild” was deleted']],
];

describe('handleNotice', () => {
  it.each(cases)('%j', (notice, expected) => {
    const r = recorder();
    handleNotice(notice, r.out);
    expect(r.seen).toEqual(expected);
  });

  it('has a case for every code', () => {
    const codes = new Set<NoticeCode>(cases.map(([notice]) => notice.code));
    const all: Record<NoticeCode, true> = {
      back_online: true, invited: true, message: true, message_sound: true, route: true, sfu_fallback: true,
      mic_missing: true, out_missing: true, no_mic: true, mic_gone: true, out_gone: true, voice_elsewhere: true,
      voice_back: true, voice_ended: true, server_muted: true, server_unmuted: true, left_alone: true,
      camera_lost: true, voice_moving: true, voice_moved: true, friend_request: true, call_ring: true,
      call_missed: true, call_declined: true, call_declined_one: true, call_no_answer: true, call_ended: true,
      channel_deleted: true, space_deleted: true,
    };
    expect([...codes].sort()).toEqual(Object.keys(all).sort());
  });

  it.each([
    ['friend_request', 8000],
    ['call_declined', 4000],
    ['call_no_answer', 5000],
    ['call_ended', 3000],
    ['call_missed', 6000],
    ['server_unmuted', 5000],
  ])('%s stays %i ms', (code, ttl) => {
    const r = recorder();
    handleNotice(cases.find(([notice]) => notice.code === code)![0], r.out);
    expect(r.toasts[0].ttl).toBe(ttl);
  });

  it.each([
    ['back_online', 'connection'],
    ['sfu_fallback', 'voice'],
    ['mic_gone', 'mic_gone'],
    ['voice_moving', 'voice'],
    ['route', 'route'],
    ['invited', 'invited'],
    ['server_muted', 'server-mute'],
    ['server_unmuted', 'server-mute'],
  ])('%s replaces the toast of key %s', (code, key) => {
    const r = recorder();
    handleNotice(cases.find(([notice]) => notice.code === code)![0], r.out);
    expect(r.toasts[0].key).toBe(key);
  });

  it.each<[Notice, string, string]>([
    [{ code: 'invited', args: { room: '!new', name: 'Plans' } }, 'Open', 'open !new'],
    [{ code: 'message', args: { room: '!r', who: 'Ann', place: '#g', mention: true } }, 'Open', 'open !r'],
    [{ code: 'voice_elsewhere', args: { room: 'voice:!v' } }, 'Connect here', 'join voice:!v'],
    [{ code: 'friend_request', args: { room: '!dm', who: 'Bob' } }, 'Open', 'requests'],
    [{ code: 'call_missed', args: { room: '!dm', who: 'Bob' } }, 'Call back', 'call !dm'],
  ])('the action of %j', (notice, label, done) => {
    const r = recorder();
    handleNotice(notice, r.out);
    expect(r.toasts.at(-1)?.action?.label).toBe(label);
    r.press();
    expect(r.seen.at(-1)).toBe(done);
  });

  it.each<Notice>([
    { code: 'voice_elsewhere', args: { room: null } },
    { code: 'call_missed', args: { room: '', who: 'Bob' } },
    { code: 'invited', args: { room: '', name: 'Plans' } },
  ])('offers no action without a room: %j', (notice) => {
    const r = recorder();
    handleNotice(notice, r.out);
    expect(r.toasts[0].action).toBeUndefined();
  });

  it.each([
    ['server', 'voice:!v', true],
    ['network', 'voice:!v', true],
    ['other', 'voice:!v', true],
    ['network', null, false],
    ['kicked', 'voice:!v', false],
    ['duplicate', 'voice:!v', false],
    ['room_closed', 'voice:!v', false],
  ])('after the call ended for %s in %s it rejoins: %s', (reason, channel, rejoins) => {
    const r = recorder(false, channel);
    handleNotice({ code: 'voice_ended', args: { reason } }, r.out);
    expect(r.seen.filter((line) => line.startsWith('rejoin'))).toEqual(rejoins ? [`rejoin ${channel}`] : []);
  });

  it('plays no message sound in do-not-disturb but still shows the mention', () => {
    const r = recorder(true);
    handleNotice({ code: 'message', args: { room: '!r', who: 'Ann', place: '#g', mention: true } }, r.out);
    handleNotice({ code: 'message_sound', args: { mention: true } }, r.out);
    expect(r.seen).toEqual(['info: Ann mentioned you in #g']);
  });

  it('speaks Russian', () => {
    setLang('ru');
    const r = recorder();
    handleNotice({ code: 'friend_request', args: { room: '!dm', who: 'Bob' } }, r.out);
    handleNotice({ code: 'call_declined', args: { room: '!dm', who: 'Bob' } }, r.out);
    handleNotice({ code: 'call_no_answer', args: { room: '!dm', who: 'Bob' } }, r.out);
    handleNotice({ code: 'call_ended', args: { room: '!dm' } }, r.out);
    handleNotice({ code: 'call_missed', args: { room: '!dm', who: 'Bob' } }, r.out);
    handleNotice({ code: 'server_unmuted', args: {} }, r.out);
    handleNotice({ code: 'channel_deleted', args: { room: '!c', name: 'general' } }, r.out);
    expect(r.seen.filter((line) => !line.startsWith('cue'))).toEqual([
      'info: Bob хочет добавить вас в друзья',
      'info: Bob отклонил(а) звонок',
      'info: Нет ответа — Bob не взял(а) трубку',
      'info: Звонок завершён',
      'info: Пропущенный звонок: Bob',
      'ok: Модератор вернул вам звук — микрофон можно включить',
      'info: Канал «general» удалён',
    ]);
  });
});
