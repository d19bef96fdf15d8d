import { describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { handleNotice, readNotice, type NoticeOutlet } from './notices';

setLang('en');

function recorder(dnd = false) {
  const seen: string[] = [];
  const opened: string[] = [];
  let open: (() => void) | undefined;
  const out: NoticeOutlet = {
    toast: (kind, text, opts) => {
      seen.push(`${kind}: ${text}`);
      open = opts?.open;
    },
    cue: (kind) => seen.push(`cue ${kind}`),
    openRoom: (room) => opened.push(room),
    dnd: () => dnd,
  };
  return { out, seen, opened, clickOpen: () => open?.() };
}

describe('handleNotice', () => {
  it.each([
    ['back_online', {}, ['ok: Back online']],
    ['message', { room: '!r', who: 'Ann', place: '#general', mention: false }, ['cue message']],
    ['message', { room: '!r', who: 'Ann', place: '#general', mention: true }, ['cue mention', 'info: Ann mentioned you in #general']],
    ['message_sound', { mention: true }, ['cue mention']],
    ['mic_gone', { name: 'USB', now: 'Built-in' }, ['warn: Microphone “USB” was unplugged, now “Built-in”']],
    ['no_mic', { name: '' }, ['warn: No microphone found: nobody can hear you']],
    ['voice_ended', { reason: 'kicked' }, ['cue voiceLost', 'warn: You were removed from the voice channel']],
    ['sfu_fallback', { from: 'a', to: 'b' }, ['warn: The main voice server is down, the call goes through b']],
    ['left_alone', {}, ['cue voiceLost', 'info: You were alone in the channel, so Brelk left it']],
    ['camera_lost', { name: 'C920' }, ['warn: Camera “C920” stopped responding and was turned off']],
    ['no_such_code', {}, []],
  ])('%s %j', (code, args, expected) => {
    const r = recorder();
    handleNotice(code, args, r.out);
    expect(r.seen).toEqual(expected);
  });

  it('plays no sound in do-not-disturb but still shows the mention', () => {
    const r = recorder(true);
    handleNotice('message', { room: '!r', who: 'Ann', place: '#g', mention: true }, r.out);
    expect(r.seen).toEqual(['info: Ann mentioned you in #g']);
  });

  it("opens the notice's room from its toast", () => {
    const r = recorder();
    handleNotice('invited', { room: '!new', name: 'Plans' }, r.out);
    r.clickOpen();
    expect(r.opened).toEqual(['!new']);
  });

  it('reads only well-formed payloads', () => {
    expect(readNotice({ code: 'back_online', args: {} })).toEqual({ code: 'back_online', args: {} });
    expect(readNotice({ code: 'x', args: [1] })).toEqual({ code: 'x', args: {} });
    expect(readNotice({ args: {} })).toBeNull();
    expect(readNotice('back_online')).toBeNull();
  });
});
