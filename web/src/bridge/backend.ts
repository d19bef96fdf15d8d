// The page's bridge to the back end: one method per command, with the argument
// shapes, defaults and null rules the commands expect.
import { invokeRaw, type Headers } from '../shell';
import { invokeCommand } from './invoke';
import { onEvent, subscribe, type EventHandler } from './events';
import { pullFrames, type FrameHandler } from './frame-pull';
import type { Answers, CommandName, EmailSession, Events, NotifyPrefs } from './records';

type Args = Record<string, unknown>;
const call = invokeCommand;
const nothing = async (p: Promise<unknown>): Promise<void> => {
  await p;
};
/** Optional keys travel as null when absent, never as a missing member. */
const opt = <T>(value: T | undefined | null): T | null => (value === undefined ? null : value);
/** Empty texts mean "none" for device choices and invite codes. */
const nonEmpty = (value: string | null | undefined): string | null => (value ? value : null);
const enc = encodeURIComponent;

export interface FileLike {
  name?: string;
  type?: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

async function bytesOf(file: FileLike | null | undefined): Promise<Uint8Array> {
  return file ? new Uint8Array(await file.arrayBuffer()) : new Uint8Array(0);
}

async function upload<C extends CommandName>(cmd: C, file: FileLike | null | undefined, headers: Headers) {
  return (await invokeRaw(cmd, await bytesOf(file), headers)) as Answers[C];
}

function toBytes(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  return new Uint8Array(0);
}

/** What a watch asks for: "low", "medium" or else high quality, 0 for no width limit, frames a second. */
export interface WatchOptions {
  quality: string;
  maxWidth: number;
  fps: number;
  onFrame?: FrameHandler;
}

const pullers = new Map<number, () => void>();

const msgs = {
  pin: (roomId: string, eventId: string, on: boolean) => nothing(call('brelk_pin', { roomId, eventId, on })),
  pins: (roomId: string) => call('brelk_pins', { roomId }),
  forward: (roomId: string, eventId: string, to: unknown, text?: string | null) =>
    nothing(call('brelk_forward', { roomId, eventId, to, text: opt(text) })),
  perms: (roomId: string) => call('brelk_room_perms', { roomId }),
  markUnread: (roomId: string, eventId: string) => nothing(call('brelk_mark_unread', { roomId, eventId })),
  markRead: (roomId: string) => nothing(call('brelk_mark_read', { roomId })),
};

const people = {
  spaceUpdate: (spaceId: string, opts: { name?: string | null; topic?: string | null } = {}) =>
    nothing(call('brelk_space_update', { spaceId, name: opt(opts.name), topic: opt(opts.topic) })),
  /** Without a file the body is empty, which removes the avatar. */
  spaceAvatar: (spaceId: string, file?: FileLike | null) =>
    nothing(upload('brelk_space_avatar', file, { 'x-space': spaceId, 'x-mime': file?.type || 'image/png' })),
  spaceDelete: (spaceId: string) => nothing(call('brelk_space_delete', { spaceId })),
  channelRename: (roomId: string, name: string) => nothing(call('brelk_channel_rename', { roomId, name })),
  channelDelete: (spaceId: string, roomId: string) => nothing(call('brelk_channel_delete', { spaceId, roomId })),
  channelOrder: (spaceId: string, ids: string[]) => nothing(call('brelk_channel_order', { spaceId, ids })),
  role: (spaceId: string, userId: string, level: number) =>
    nothing(call('brelk_member_role', { spaceId, userId, level })),
  kick: (spaceId: string, userId: string, reason?: string | null) =>
    nothing(call('brelk_member_kick', { spaceId, userId, reason: opt(reason) })),
  ban: (spaceId: string, userId: string, reason?: string | null, purgeHours?: number | null) =>
    call('brelk_member_ban', { spaceId, userId, reason: opt(reason), purgeHours: opt(purgeHours) }),
  unban: (spaceId: string, userId: string) => nothing(call('brelk_member_unban', { spaceId, userId })),
  timeout: (spaceId: string, userId: string, minutes: number, reason?: string | null) =>
    nothing(call('brelk_member_timeout', { spaceId, userId, minutes, reason: opt(reason) })),
  untimeout: (spaceId: string, userId: string) => nothing(call('brelk_member_untimeout', { spaceId, userId })),
  auditLog: (spaceId: string) => call('brelk_audit_log', { spaceId }),
  serverMode: (spaceId: string, mode: string) => nothing(call('brelk_server_mode', { spaceId, mode })),
  discover: (query: string) => call('brelk_discover', { query }),
  joinCommunity: (spaceId: string) => nothing(call('brelk_join_community', { spaceId })),
  roles: (spaceId: string, list: unknown) => nothing(call('brelk_space_roles', { spaceId, list })),
  thresholds: (spaceId: string, thresholds: Record<string, number>) =>
    nothing(call('brelk_space_thresholds', { spaceId, thresholds })),
  bans: (spaceId: string) => call('brelk_space_bans', { spaceId }),
  perms: (spaceId: string, opts: { invite?: unknown; channels?: unknown } = {}) =>
    nothing(call('brelk_space_perms', { spaceId, invite: opt(opts.invite), channels: opt(opts.channels) })),
  voiceMod: (roomId: string, userId: string, action: string, to?: string | null) =>
    nothing(call('brelk_voice_mod', { roomId, userId, action, to: opt(to) })),
  friendAdd: (who: string) => call('brelk_friend_add', { who }),
  friendAccept: (roomId: string) => nothing(call('brelk_friend_accept', { roomId })),
  friendDecline: (roomId: string) => nothing(call('brelk_friend_decline', { roomId })),
  friendCancel: (roomId: string) => nothing(call('brelk_friend_cancel', { roomId })),
  friendRemove: (userId: string) => nothing(call('brelk_friend_remove', { userId })),
  dmOpen: (userId: string) => call('brelk_dm_open', { userId }),
  report: (roomId: string, eventId: string, reason: string) =>
    nothing(call('brelk_report', { roomId, eventId, reason })),
  call: (roomId: string, action: string, opts: { video?: boolean } = {}) =>
    nothing(call('brelk_call', { roomId, action, video: Boolean(opts.video) })),
  ringTest: (volume: number) => nothing(call('brelk_ring_test', { volume })),
  groupCreate: (users: string[], name?: string | null) => call('brelk_group_create', { users, name: opt(name) }),
  groupAdd: (roomId: string, who: string) => call('brelk_group_add', { roomId, who }),
  groupLeave: (roomId: string) => nothing(call('brelk_group_leave', { roomId })),
  groupRename: (roomId: string, name: string) => nothing(call('brelk_group_rename', { roomId, name })),
};

export const backend = {
  recordable: true as const,
  msgs,
  people,

  snapshot: () => call('brelk_snapshot'),
  login: (homeserver: string, user: string, password: string, remember = true) =>
    call('brelk_login', { homeserver, user, password, remember }),
  restore: () => call('brelk_restore'),
  registrationInfo: (homeserver: string) => call('brelk_registration_info', { homeserver }),
  usernameAvailable: (homeserver: string, user: string) => call('brelk_username_available', { homeserver, user }),
  inviteValid: (homeserver: string, invite: string) => call('brelk_invite_valid', { homeserver, invite }),
  defaultServer: () => call('brelk_default_server'),
  register: (homeserver: string, user: string, password: string, invite?: string | null, email?: EmailSession | null) =>
    call('brelk_register', { homeserver, user, password, invite: nonEmpty(invite), email: opt(email) }),
  emailRequest: (homeserver: string, purpose: EmailSession['purpose'], email: string, previous?: EmailSession | null) =>
    call('brelk_email_request', { homeserver, purpose, email, previous: opt(previous) }),
  emailSubmit: (homeserver: string, session: EmailSession, code: string) =>
    nothing(call('brelk_email_submit', { homeserver, session, code })),
  passwordReset: (homeserver: string, session: EmailSession, password: string, logoutDevices: boolean) =>
    nothing(call('brelk_password_reset', { homeserver, session, password, logoutDevices })),
  emails: () => call('brelk_emails'),
  emailAdd: (session: EmailSession, password: string) => nothing(call('brelk_email_add', { session, password })),
  emailRemove: (email: string) => nothing(call('brelk_email_remove', { email })),
  setupRecovery: (password: string) => call('brelk_setup_recovery', { password }),
  recover: (key: string) => call('brelk_recover', { key }),
  saveRecoveryKey: (key: string, user: string) => call('brelk_save_recovery_key', { key, user }),
  linkPreview: (url: string) => call('brelk_link_preview', { url }),
  voiceStatus: (roomId: string, status: string) => nothing(call('brelk_voice_status', { roomId, status })),
  voiceLimit: (roomId: string, limit: number) => nothing(call('brelk_voice_limit', { roomId, limit })),
  send: (roomId: string, text: string, opts: { replyTo?: unknown; mentions?: unknown; thread?: unknown } = {}) =>
    nothing(call('brelk_send', { roomId, text, replyTo: opt(opts.replyTo), mentions: opt(opts.mentions), thread: opt(opts.thread) })),
  joinVoice: (roomId: string, mic?: string | null, speaker?: string | null, startMuted?: boolean) => {
    const args: Args = { roomId, mic: nonEmpty(mic), speaker: nonEmpty(speaker) };
    if (startMuted) args.startMuted = true;
    return nothing(call('brelk_voice_join', args));
  },
  discordTemplate: (code: string) => call('brelk_discord_template', { code }),
  createServer: (name: string, ru: boolean, opts: { template?: unknown; closed?: unknown; roles?: unknown; topic?: unknown } = {}) =>
    call('brelk_create_server', {
      name, ru, template: opt(opts.template), closed: opt(opts.closed), roles: opt(opts.roles), topic: opt(opts.topic),
    }),
  createChannel: (serverId: string, name: string, voice: boolean, opts: { private?: boolean; readOnly?: boolean } = {}) =>
    call('brelk_create_channel', { serverId, name, voice, private: opts.private ?? false, readOnly: opts.readOnly ?? false }),
  spaceCategories: (spaceId: string, list: unknown, of: Record<string, string>) =>
    nothing(call('brelk_space_categories', { spaceId, list, of })),
  channelForum: (serverId: string, channelId: string, on: boolean) => nothing(call('brelk_channel_forum', { serverId, channelId, on })),
  channelAccess: (serverId: string, channelId: string, opts: { private?: unknown; readOnly?: unknown; minLevel?: unknown } = {}) =>
    nothing(call('brelk_channel_access', {
      serverId, channelId, private: opt(opts.private), readOnly: opt(opts.readOnly), minLevel: opt(opts.minLevel),
    })),
  invite: (serverId: string, who: unknown) => call('brelk_invite', { serverId, who }),
  leave: (roomId: string) => nothing(call('brelk_leave', { roomId })),
  history: (roomId: string) => nothing(call('brelk_history', { roomId })),
  logout: () => nothing(call('brelk_logout')),
  ptt: (key?: string | null) => call('brelk_ptt', { key: opt(key) }),
  leaveVoice: () => nothing(call('brelk_voice_leave')),
  setMuted: (muted: boolean) => nothing(call('brelk_voice_mute', { muted })),
  screenSources: (window: boolean, thumbs = true) => call('brelk_screen_sources', { window, thumbs }),
  screenThumb: (window: boolean, id: number) => call('brelk_screen_thumb', { window, id }),
  screenStart: (opts: {
    sourceId: number; window: boolean; fps: number; title: string; maxHeight?: number | null; text?: boolean | null; audio?: boolean | null;
  }) =>
    call('brelk_screen_start', {
      sourceId: opts.sourceId, window: opts.window, fps: opts.fps, title: opts.title,
      maxHeight: opt(opts.maxHeight), text: opt(opts.text), audio: opt(opts.audio),
    }),
  shareAudio: (sid: string, on: boolean) => nothing(call('brelk_share_audio', { sid, on })),
  streamVolume: (sid: string, volume: number, muted: boolean) => nothing(call('brelk_stream_volume', { sid, volume, muted })),
  appAudioSupport: () => call('brelk_app_audio_support'),
  streamStats: (sid: string) => call('brelk_stream_stats', { sid }),
  shareQuality: (sid: string, maxHeight: number, fps: number) => nothing(call('brelk_share_quality', { sid, maxHeight, fps })),
  streamDucking: (on: boolean, strength: number) => nothing(call('brelk_stream_ducking', { on, strength })),
  /** A null `sid` stops every own share. */
  screenStop: (sid: string | null) => nothing(call('brelk_screen_stop', { sid })),
  /** The frame handler may come in the options or as a third argument; `onEnd` hears that the stream ended. */
  async watch(sid: string, opts: WatchOptions, onFrame?: FrameHandler, onEnd?: () => void) {
    const opened = await call('brelk_watch', {
      sid, quality: opts.quality, maxWidth: opts.maxWidth, fps: opts.fps,
    });
    pullers.set(opened.id, pullFrames(opened.mailbox, onFrame ?? opts.onFrame ?? (() => {}), onEnd));
    return opened.id;
  },
  setWatch: (id: number, opts: WatchOptions) =>
    nothing(call('brelk_set_watch', { id, quality: opts.quality, maxWidth: opts.maxWidth, fps: opts.fps })),
  unwatch(id: number) {
    const stop = pullers.get(id);
    pullers.delete(id);
    stop?.();
    return nothing(call('brelk_unwatch', { id }));
  },
  popout: (sid: string, title: string) => nothing(call('brelk_popout', { sid, title })),
  async sendFile(roomId: string, file: FileLike, extra?: unknown, opts: { replyTo?: string | null } = {}) {
    const headers: Headers = {
      'x-room': roomId,
      'x-name': enc(file.name ?? ''),
      'x-mime': file.type || 'application/octet-stream',
    };
    if (extra !== undefined && extra !== null) headers['x-extra'] = enc(JSON.stringify(extra));
    if (opts.replyTo) headers['x-reply'] = enc(opts.replyTo);
    return upload('brelk_send_file', file, headers);
  },
  uploadLimit: () => call('brelk_upload_limit'),
  retrySend: (id: string) => nothing(call('brelk_retry_send', { id })),
  discard: (id: string) => nothing(call('brelk_discard', { id })),
  edit: (roomId: string, eventId: string, text: string) => nothing(call('brelk_edit', { roomId, eventId, text })),
  remove: (roomId: string, eventId: string) => nothing(call('brelk_delete', { roomId, eventId })),
  download: (roomId: string, eventId: string) => call('brelk_download', { roomId, eventId }),
  view: (roomId: string | null, focused: boolean) => nothing(call('brelk_view', { roomId, focused })),
  open: (opts: { url?: string | null; reveal?: string | null }) =>
    nothing(call('brelk_open', { url: opt(opts.url), reveal: opt(opts.reveal) })),
  read: (roomId: string, eventId?: string | null, isPublic?: boolean | null) =>
    nothing(call('brelk_read', { roomId, eventId: opt(eventId), public: opt(isPublic) })),
  connRetry: () => nothing(call('brelk_conn_retry')),
  ackDevice: (deviceId: string) => nothing(call('brelk_ack_device', { deviceId })),
  signoutDevice: (deviceId: string, password: string) =>
    nothing(call('brelk_sign_out_sessions', { deviceIds: [deviceId], password })),
  notifyPrefs: (prefs: Record<string, unknown>) => nothing(call('brelk_core_prefs', { prefs })),
  getNotifyPrefs: () => call('brelk_get_notify_prefs'),
  react: (roomId: string, target: string, key: string) => nothing(call('brelk_react', { roomId, target, key })),
  setStatus: (status: string) => nothing(call('brelk_set_status', { status })),
  // The number of messages the page brought; 0 once the room's start is reached.
  historyMore: (roomId: string) => call('brelk_history_more', { roomId }),
  image: (roomId: string, eventId: string) => call('brelk_image', { roomId, eventId }),
  fileBytes: async (roomId: string, eventId: string) => toBytes(await call('brelk_file_bytes', { roomId, eventId })),
  netInfo: () => call('brelk_net'),
  notifySet: (roomId: string, opts: { level?: unknown; muteMin?: unknown; suppressEveryone?: unknown } = {}) =>
    call('brelk_notify_set', { roomId, level: opt(opts.level), muteMin: opt(opts.muteMin), suppressEveryone: opt(opts.suppressEveryone) }),
  notifyReset: (roomId?: string | null) => nothing(call('brelk_notify_reset', { roomId: opt(roomId) })),
  inviteLinkCreate: (serverId: string, opts: { ttlHours?: unknown; maxUses?: unknown; channel?: unknown; newcomer?: unknown } = {}) =>
    call('brelk_invite_link_create', {
      serverId, ttlHours: opt(opts.ttlHours), maxUses: opt(opts.maxUses), channel: opt(opts.channel), newcomer: Boolean(opts.newcomer),
    }),
  inviteLinks: (serverId: string) => call('brelk_invite_links', { serverId }),
  inviteLinkRevoke: (serverId: string, id: string) => nothing(call('brelk_invite_link_revoke', { serverId, id })),
  linkInfo: (link: string) => call('brelk_link_info', { link }),
  joinLink: (link: string) => call('brelk_join_link', { link }),
  gifSearch: (q: string, pos?: string | null) => call('brelk_gif_search', { q, pos: opt(pos) }),
  gifFetch: async (url: string) => toBytes(await call('brelk_gif_fetch', { url })),
  emojiAdd: (spaceId: string, file: FileLike, name: string) =>
    nothing(upload('brelk_emoji_add', file, { 'x-space': enc(spaceId), 'x-name': enc(name), 'x-mime': enc(file.type || 'image/png') })),
  stickerAdd: (spaceId: string, file: FileLike, name: string, width: number, height: number) =>
    nothing(upload('brelk_sticker_add', file, {
      'x-space': enc(spaceId), 'x-name': enc(name), 'x-mime': enc(file.type || 'image/png'),
      'x-w': String(width), 'x-h': String(height),
    })),
  soundAdd: (spaceId: string, file: FileLike, name: string, emoji: string) =>
    nothing(upload('brelk_sound_add', file, {
      'x-space': enc(spaceId), 'x-name': enc(name), 'x-emoji': enc(emoji), 'x-mime': enc(file.type || 'audio/mpeg'),
    })),
  mediaUpload: (blob: FileLike, type: string) => upload('brelk_media_upload', blob, { 'x-mime': enc(type) }),
  emojiDelete: (spaceId: string, name: string) => nothing(call('brelk_emoji_delete', { spaceId, name })),
  stickerDelete: (spaceId: string, mxc: string) => nothing(call('brelk_sticker_delete', { spaceId, mxc })),
  soundDelete: (spaceId: string, id: string) => nothing(call('brelk_sound_delete', { spaceId, id })),
  stickerApi: (path: string, body?: unknown) => call('brelk_sticker_api', { path, body: opt(body) }),
  stickerSend: (roomId: string, s: { name: string; mxc: string; w: number; h: number; mime: string }) =>
    nothing(call('brelk_sticker_send', { roomId, name: s.name, mxc: s.mxc, w: s.w, h: s.h, mime: s.mime })),
  profileExtra: (userId: string) => call('brelk_profile_extra', { userId }),
  profileExtraSet: (v: {
    about?: unknown; status?: unknown; banner?: unknown; accent?: unknown; nameColor?: unknown; joinSound?: unknown; nameStyle?: unknown;
  }) =>
    nothing(call('brelk_profile_extra_set', {
      about: opt(v.about), status: opt(v.status), banner: opt(v.banner), accent: opt(v.accent),
      nameColor: opt(v.nameColor), joinSound: opt(v.joinSound), nameStyle: opt(v.nameStyle),
    })),
  soundBytes: async (mxc: string) => toBytes(await call('brelk_sound_bytes', { mxc })),
  soundSend: (id: string) => nothing(call('brelk_sound_send', { id })),
  /** Sends exactly the bytes the sample array views. */
  playPcm: (samples: ArrayBufferView) =>
    nothing(invokeRaw('brelk_play_pcm', new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength), {})),
  takeJoinLink: () => call('brelk_take_join_link'),
  takeOpenRoom: () => call('brelk_take_open_room'),
  savedRoom: () => call('brelk_saved_room'),
  sendPoll: (roomId: string, poll: unknown) => nothing(call('brelk_send_poll', { roomId, poll })),
  setFavourite: (roomId: string, on: boolean, order?: unknown) =>
    nothing(call('brelk_set_favourite', { roomId, on, order: opt(order) })),
  setArchived: (roomId: string, on: boolean) => nothing(call('brelk_set_archived', { roomId, on })),
  readBy: (roomId: string, eventId: string) => call('brelk_read_by', { roomId, eventId }),
  clearHistory: (roomId: string) => nothing(call('brelk_clear_history', { roomId })),

  onNotice: (handler: EventHandler<'brelk://notice'>) => onEvent('brelk://notice', handler),
  onSessionEnded: (handler: (soft: boolean) => void) => onEvent('brelk://session-ended', (p) => handler(p.soft === true)),
  onProgress: (handler: EventHandler<'brelk://progress'>) => onEvent('brelk://progress', handler),
  onPrefs: (handler: EventHandler<'brelk://prefs'>) => onEvent('brelk://prefs', handler),
  onVoicePhase: (handler: EventHandler<'brelk://voice-phase'>) => onEvent('brelk://voice-phase', handler),
  onJoinLink: (handler: EventHandler<'brelk://join-link'>) => onEvent('brelk://join-link', handler),
  onSound: (handler: EventHandler<'brelk://sound'>) => onEvent('brelk://sound', handler),
  onLinkJoined: (handler: EventHandler<'brelk://link-joined'>) => onEvent('brelk://link-joined', handler),
  onOpenRoom: (handler: EventHandler<'brelk://open-room'>) => onEvent('brelk://open-room', handler),
  /** Every update payload, and an empty object for every ready event. */
  onUpdate: (handler: (payload: Events['brelk://update']) => void) =>
    subscribe([
      ['brelk://update', (p: Events['brelk://update']) => handler(p ?? {})],
      ['brelk://ready', () => handler({})],
    ]),

  /** Starts a camera preview; resolves to the function that stops it. */
  async cameraPreview(device: string | null | undefined, maxWidth: number, onFrame: FrameHandler) {
    const opened = await call('brelk_camera_preview', { device: nonEmpty(device), maxWidth });
    const stopPull = pullFrames(opened.mailbox, onFrame);
    return async () => {
      stopPull();
      await call('brelk_camera_preview_stop', { id: opened.id });
    };
  },
  /** Sets close-to-tray when a value is given; resolves to the stored value. */
  async closeToTray(value?: boolean) {
    if (value !== undefined) await call('brelk_core_prefs', { prefs: { closeToTray: value } });
    const prefs: NotifyPrefs | null = await call('brelk_get_notify_prefs');
    return prefs?.closeToTray;
  },
};

export type Backend = typeof backend;
