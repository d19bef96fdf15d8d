import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { backend } from './backend';
import { backendExtras, nextSeq } from './extras';

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => {
  resetTransport();
  vi.useRealTimers();
});

const file = (bytes: number[], name?: string, type?: string) => ({
  name,
  type,
  arrayBuffer: async () => new Uint8Array(bytes).buffer,
});

describe('argument shapes', () => {
  it.each([
    ['login defaults remember', () => backend.login('hs', 'u', 'p'), 'brelk_login', { homeserver: 'hs', user: 'u', password: 'p', remember: true }],
    ['register empty invite', () => backend.register('hs', 'u', 'p', '', undefined), 'brelk_register', { homeserver: 'hs', user: 'u', password: 'p', invite: null, email: null }],
    ['send without options', () => backend.send('!r', 'hi'), 'brelk_send', { roomId: '!r', text: 'hi', replyTo: null, mentions: null, thread: null }],
    ['send with reply', () => backend.send('!r', 'hi', { replyTo: '$e' }), 'brelk_send', { roomId: '!r', text: 'hi', replyTo: '$e', mentions: null, thread: null }],
    ['joinVoice without start-muted', () => backend.joinVoice('!r', '', ''), 'brelk_voice_join', { roomId: '!r', mic: null, speaker: null }],
    ['joinVoice start-muted', () => backend.joinVoice('!r', 'm1', 's1', true), 'brelk_voice_join', { roomId: '!r', mic: 'm1', speaker: 's1', startMuted: true }],
    ['createServer', () => backend.createServer('S', true), 'brelk_create_server', { name: 'S', ru: true, template: null, closed: null, roles: null, topic: null }],
    ['createChannel', () => backend.createChannel('!s', 'c', false), 'brelk_create_channel', { serverId: '!s', name: 'c', voice: false, private: false, readOnly: false }],
    ['channelAccess', () => backend.channelAccess('!s', '!c', { readOnly: true }), 'brelk_channel_access', { serverId: '!s', channelId: '!c', private: null, readOnly: true, minLevel: null }],
    ['screenSources', () => backend.screenSources(false), 'brelk_screen_sources', { window: false, thumbs: true }],
    ['screenStart', () => backend.screenStart({ sourceId: 1, window: false, fps: 30, title: 't' }), 'brelk_screen_start', { sourceId: 1, window: false, fps: 30, title: 't', maxHeight: null, text: null, audio: null }],
    ['remove', () => backend.remove('!r', '$e'), 'brelk_delete', { roomId: '!r', eventId: '$e' }],
    ['open', () => backend.open({ url: 'https://x' }), 'brelk_open', { url: 'https://x', reveal: null }],
    ['read', () => backend.read('!r'), 'brelk_read', { roomId: '!r', eventId: null, public: null }],
    ['signoutDevice', () => backend.signoutDevice('DEV', 'pw'), 'brelk_sign_out_sessions', { deviceIds: ['DEV'], password: 'pw' }],
    ['notifyPrefs', () => backend.notifyPrefs({ dnd: true }), 'brelk_core_prefs', { prefs: { dnd: true } }],
    ['notifySet', () => backend.notifySet('!r', { level: 'all' }), 'brelk_notify_set', { roomId: '!r', level: 'all', muteMin: null, suppressEveryone: null }],
    ['notifyReset', () => backend.notifyReset(), 'brelk_notify_reset', { roomId: null }],
    ['inviteLinkCreate', () => backend.inviteLinkCreate('!s', { ttlHours: 24, maxUses: 5 }), 'brelk_invite_link_create', { serverId: '!s', ttlHours: 24, maxUses: 5, channel: null, newcomer: false }],
    ['gifSearch', () => backend.gifSearch('cat'), 'brelk_gif_search', { q: 'cat', pos: null }],
    ['stickerApi', () => backend.stickerApi('/packs'), 'brelk_sticker_api', { path: '/packs', body: null }],
    ['stickerSend', () => backend.stickerSend('!r', { name: 'n', mxc: 'mxc://a/b', w: 1, h: 2, mime: 'image/webp' }), 'brelk_sticker_send', { roomId: '!r', name: 'n', mxc: 'mxc://a/b', w: 1, h: 2, mime: 'image/webp' }],
    ['profileExtraSet', () => backend.profileExtraSet({ about: 'a' }), 'brelk_profile_extra_set', { about: 'a', status: null, banner: null, accent: null, nameColor: null, joinSound: null, nameStyle: null }],
    ['setFavourite', () => backend.setFavourite('!r', true), 'brelk_set_favourite', { roomId: '!r', on: true, order: null }],
    ['msgs.forward', () => backend.msgs.forward('!r', '$e', ['!t']), 'brelk_forward', { roomId: '!r', eventId: '$e', to: ['!t'], text: null }],
    ['msgs.perms', () => backend.msgs.perms('!r'), 'brelk_room_perms', { roomId: '!r' }],
    ['people.spaceUpdate', () => backend.people.spaceUpdate('!s', { name: 'n' }), 'brelk_space_update', { spaceId: '!s', name: 'n', topic: null }],
    ['people.ban', () => backend.people.ban('!s', '@u'), 'brelk_member_ban', { spaceId: '!s', userId: '@u', reason: null, purgeHours: null }],
    ['people.perms', () => backend.people.perms('!s'), 'brelk_space_perms', { spaceId: '!s', invite: null, channels: null }],
    ['people.voiceMod', () => backend.people.voiceMod('!r', '@u', 'mute'), 'brelk_voice_mod', { roomId: '!r', userId: '@u', action: 'mute', to: null }],
    ['people.call', () => backend.people.call('!r', 'ring'), 'brelk_call', { roomId: '!r', action: 'ring', video: false }],
    ['people.groupCreate', () => backend.people.groupCreate(['@a']), 'brelk_group_create', { users: ['@a'], name: null }],
    ['extras.startup', () => backendExtras.startup(true), 'brelk_startup', { enable: true, minimized: null }],
    ['extras.cameraOn', () => backendExtras.cameraOn(''), 'brelk_camera_on', { device: null }],
    ['extras.voiceTestRecord', () => backendExtras.voiceTestRecord(), 'brelk_voice_test_record', { secs: 8 }],
    ['extras.changePassword', () => backendExtras.changePassword('o', 'n', true), 'brelk_change_password', { old: 'o', new: 'n', logoutOthers: true }],
    ['extras.deafen', () => backendExtras.deafen(true), 'brelk_voice_deafen', { deaf: true }],
    ['extras.usage', () => backendExtras.usage(), 'brelk_usage_full', undefined],
  ] as const)('%s', async (_name, run, cmd, args) => {
    await run();
    expect(shell.last(cmd)?.args).toEqual(args);
  });

  it('passes failures on unchanged', async () => {
    shell.fail('brelk_leave', 'code:link_gone: ссылка больше не работает');
    await expect(backend.leave('!r')).rejects.toBe('code:link_gone: ссылка больше не работает');
  });

  it('send resolves to nothing', async () => {
    shell.answer('brelk_send', { id: 'x' });
    await expect(backend.send('!r', 't')).resolves.toBeUndefined();
  });
});

describe('raw uploads', () => {
  it('sendFile encodes the name, extra and reply', async () => {
    await backend.sendFile('!r', file([1, 2], 'a+b&c d.txt', ''), { w: 1 }, { replyTo: '$ev' });
    const c = shell.last('brelk_send_file')!;
    expect([...c.body!]).toEqual([1, 2]);
    expect(c.headers).toEqual({
      'x-room': '!r',
      'x-name': 'a%2Bb%26c%20d.txt',
      'x-mime': 'application/octet-stream',
      'x-extra': encodeURIComponent('{"w":1}'),
      'x-reply': '%24ev',
    });
  });

  it('sendFile without extra or reply sends neither header', async () => {
    await backend.sendFile('!r', file([], 'x.png', 'image/png'));
    expect(shell.last('brelk_send_file')!.headers).toEqual({ 'x-room': '!r', 'x-name': 'x.png', 'x-mime': 'image/png' });
  });

  it.each([
    ['emojiAdd', () => backend.emojiAdd('!s:x', file([9]), 'a+b'), 'brelk_emoji_add', { 'x-space': '!s%3Ax', 'x-name': 'a%2Bb', 'x-mime': 'image%2Fpng' }],
    ['stickerAdd', () => backend.stickerAdd('!s', file([9], 'n', 'image/webp'), 'n', 64, 32), 'brelk_sticker_add', { 'x-space': '!s', 'x-name': 'n', 'x-mime': 'image%2Fwebp', 'x-w': '64', 'x-h': '32' }],
    ['soundAdd', () => backend.soundAdd('!s', file([9]), 'boom', '💥'), 'brelk_sound_add', { 'x-space': '!s', 'x-name': 'boom', 'x-emoji': '%F0%9F%92%A5', 'x-mime': 'audio%2Fmpeg' }],
    ['mediaUpload', () => backend.mediaUpload(file([9]), 'image/png'), 'brelk_media_upload', { 'x-mime': 'image%2Fpng' }],
  ] as const)('%s headers', async (_n, run, cmd, headers) => {
    await run();
    expect(shell.last(cmd)!.headers).toEqual(headers);
    expect([...shell.last(cmd)!.body!]).toEqual([9]);
  });

  it('spaceAvatar without a file sends an empty body', async () => {
    await backend.people.spaceAvatar('!s');
    const c = shell.last('brelk_space_avatar')!;
    expect(c.body!.length).toBe(0);
    expect(c.headers!['x-space']).toBe('!s');
  });

  it('playPcm sends exactly the viewed bytes', async () => {
    const all = new Int16Array([1, 2, 3, 4]);
    await backend.playPcm(all.subarray(1, 3));
    const body = shell.last('brelk_play_pcm')!.body!;
    expect(body.byteLength).toBe(4);
    expect([...new Int16Array(body.slice().buffer)]).toEqual([2, 3]);
  });

  it('fileBytes resolves to a byte array', async () => {
    shell.answer('brelk_file_bytes', new Uint8Array([5, 6]).buffer);
    const bytes = await backend.fileBytes('!r', '$e');
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([5, 6]);
  });
});

describe('events', () => {
  it('an unsubscribe before registration still removes the listener', async () => {
    shell.holdListens = true;
    const seen: unknown[] = [];
    const off = backend.onNotice((p) => seen.push(p));
    off();
    shell.release();
    await flush();
    expect(shell.count('brelk://notice')).toBe(0);
    shell.emit('brelk://notice', { code: 'x' });
    expect(seen).toEqual([]);
  });

  it('onUpdate maps ready to an empty object and cancels both listeners', async () => {
    const seen: unknown[] = [];
    const off = backend.onUpdate((p) => seen.push(p));
    await flush();
    shell.emit('brelk://update', { voice: null });
    shell.emit('brelk://ready');
    expect(seen).toEqual([{ voice: null }, {}]);
    off();
    expect(shell.count('brelk://update') + shell.count('brelk://ready')).toBe(0);
  });

  it('onSessionEnded hands over only the soft flag', async () => {
    const seen: boolean[] = [];
    backend.onSessionEnded((soft) => seen.push(soft));
    await flush();
    shell.emit('brelk://session-ended', { soft: true, other: 1 });
    shell.emit('brelk://session-ended', {});
    expect(seen).toEqual([true, false]);
  });

  it('extras event methods resolve to the unlisten function', async () => {
    const off = await backendExtras.onHotkey(() => {});
    expect(shell.count('brelk://hotkey')).toBe(1);
    off();
    expect(shell.count('brelk://hotkey')).toBe(0);
  });
});

describe('extras', () => {
  it('two micTest calls in one millisecond carry growing seq values', async () => {
    vi.useFakeTimers({ now: 1_700_000_000_000, toFake: ['Date'] });
    await backendExtras.micTest(true);
    await backendExtras.micMonitor(true);
    const [a, b] = [shell.last('brelk_mic_test')!.args!, shell.last('brelk_mic_monitor')!.args!];
    expect(b.seq as number).toBeGreaterThan(a.seq as number);
    expect(Math.floor((a.seq as number) / 1000)).toBe(1_700_000_000_000);
    expect(b).toMatchObject({ on: true, live: false });
  });

  it('nextSeq keeps growing past 1000 calls in one millisecond and when the clock steps back', () => {
    let last = nextSeq(2_000_000_000_000);
    for (const now of [...Array(1500).fill(2_000_000_000_000), 1_000_000_000_000, 5]) {
      const seq = nextSeq(now);
      expect(seq).toBeGreaterThan(last);
      last = seq;
    }
  });

  it('closeToTray sets the value first and reads it back', async () => {
    shell.answer('brelk_get_notify_prefs', { closeToTray: false });
    await expect(backend.closeToTray(false)).resolves.toBe(false);
    expect(shell.calls.map((c) => c.cmd)).toEqual(['brelk_core_prefs', 'brelk_get_notify_prefs']);
    expect(shell.calls[0].args).toEqual({ prefs: { closeToTray: false } });
  });
});

describe('frame pullers', () => {
  const frame = (w: number, h: number, seq: number, jpeg: number[]) => {
    const bytes = new Uint8Array(16 + jpeg.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, w, true);
    view.setUint32(4, h, true);
    view.setBigUint64(8, BigInt(seq), true);
    bytes.set(jpeg, 16);
    return bytes;
  };

  it('watch pulls frames, unwatch stops the puller and closes the mailbox once', async () => {
    shell.answer('brelk_watch', { id: 7, mailbox: 3 });
    const frames = [frame(640, 360, 5, [0xff, 0xd8]), new Uint8Array(0)];
    let served = 0;
    shell.answer('brelk_frame', () => {
      if (served < frames.length) return frames[served++];
      return new Promise(() => {}); // a long poll that never answers
    });
    const seen: Array<[string, number, number]> = [];
    const id = await backend.watch('sid', { quality: 'auto', maxWidth: 1280, fps: 30, onFrame: (img, w, h) => seen.push([img.type, w, h]) });
    expect(id).toBe(7);
    await flush();
    expect(seen).toEqual([['image/jpeg', 640, 360]]);
    expect(shell.named('brelk_frame').map((c) => c.args)).toEqual([
      { id: 3, after: 0 },
      { id: 3, after: 5 },
      { id: 3, after: 5 },
    ]);
    shell.fail('brelk_unwatch', 'no such watch');
    await expect(backend.unwatch(7)).rejects.toBe('no such watch');
    expect(shell.named('brelk_frame_close')).toEqual([{ cmd: 'brelk_frame_close', args: { id: 3 } }]);
    await backend.unwatch(7).catch(() => {});
    expect(shell.named('brelk_frame_close')).toHaveLength(1);
  });

  it('twenty failures then a success keep pulling; twenty-one end it', async () => {
    vi.useFakeTimers();
    const { pullFrames } = await import('./frame-pull');
    const run = async (failuresBeforeSuccess: number) => {
      const fake = installFakeShell();
      let n = 0;
      fake.answer('brelk_frame', () => {
        n++;
        if (n <= failuresBeforeSuccess) throw 'timeout';
        if (n === failuresBeforeSuccess + 1) return new Uint8Array(0);
        return new Promise(() => {});
      });
      pullFrames(1, () => {});
      for (let i = 0; i < 30; i++) await vi.advanceTimersByTimeAsync(200);
      return n;
    };
    expect(await run(20)).toBe(22);
    expect(await run(25)).toBe(21);
  });

  it('a closed mailbox ends the puller without retrying', async () => {
    vi.useFakeTimers();
    const { pullFrames } = await import('./frame-pull');
    shell.fail('brelk_frame', 'closed');
    pullFrames(2, () => {});
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.named('brelk_frame')).toHaveLength(1);
  });

  it('a mailbox closed by its producer tells the watcher once; one closed by the watcher does not', async () => {
    const ends: string[] = [];
    shell.answer('brelk_watch', { id: 8, mailbox: 5 });
    shell.fail('brelk_frame', 'closed');
    await backend.watch('sid', { quality: 'high', maxWidth: 0, fps: 60 }, () => {}, () => ends.push('ended'));
    await vi.waitFor(() => expect(ends).toEqual(['ended']));

    const { pullFrames } = await import('./frame-pull');
    shell.answer('brelk_frame', () => new Promise(() => {}));
    const stop = pullFrames(6, () => {}, () => ends.push('stopped'));
    stop();
    await Promise.resolve();
    expect(ends).toEqual(['ended']);
  });

  it('cameraPreview resolves to a stop that stops the puller, then the preview', async () => {
    shell.answer('brelk_camera_preview', { id: 11, mailbox: 4 });
    shell.answer('brelk_frame', () => new Promise(() => {}));
    const stop = await backend.cameraPreview('', 320, () => {});
    expect(shell.last('brelk_camera_preview')!.args).toEqual({ device: null, maxWidth: 320 });
    await stop();
    const cmds = shell.calls.map((c) => c.cmd).filter((c) => c !== 'brelk_frame');
    expect(cmds).toEqual(['brelk_camera_preview', 'brelk_frame_close', 'brelk_camera_preview_stop']);
    expect(shell.last('brelk_camera_preview_stop')!.args).toEqual({ id: 11 });
  });
});
