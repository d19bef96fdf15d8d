// Written by the native build (brelk_export_commands) from the records the back end writes; a native
// test keeps this copy equal to the export. Do not edit: change the records.

export interface CallView {
  roomId: string;
  peer: string;
  incoming: boolean;
  since: number;
  group: string | null;
  video: boolean;
}

export type ChannelKind = 'text' | 'voice';

export interface ChannelView {
  canSend?: boolean;
  category?: string | [string, string];
  categoryId?: string;
  forum?: boolean;
  id: string;
  kind: ChannelKind;
  limit?: number;
  mentions?: number;
  minLevel?: number;
  muted?: boolean;
  mutedUntil?: number;
  name: string;
  notifyLevel?: 'all' | 'mentions' | 'nothing';
  private?: boolean;
  readOnly?: boolean;
  status?: string;
  unread?: boolean;
  unreadCount?: number;
  voice?: string[];
  voiceCams?: string[];
  voiceLive?: string[];
  voiceMuted?: string[];
}

export interface SyncStatus {
  state: string;
  retryInMs: number;
  attempt: number;
  detail: string;
  softLogout: boolean;
}

export interface CallSummary {
  users: string[];
  since: number;
  live: boolean;
  video: boolean;
}

export type FriendState = 'none' | 'friend' | 'outgoing' | 'incoming';

export interface DmView {
  call?: CallSummary;
  friend: FriendState;
  last: string;
  mine?: boolean;
  muted?: boolean;
  mutedUntil?: number;
  notifyLevel?: 'all' | 'mentions' | 'nothing';
  peer: string;
  roomId: string;
  time: string;
  ts: number;
  unread: number;
  userId: string;
  verified?: boolean;
}

export interface FriendEntry {
  userId: string;
  roomId: string;
}

export interface IncomingRequest {
  userId: string;
  roomId: string;
  invite: boolean;
  ts: number;
  chat?: boolean;
  group?: string;
}

export interface OutgoingRequest {
  userId: string;
  roomId: string;
  ts: number;
}

export interface FriendsView {
  friends: FriendEntry[];
  incoming: IncomingRequest[];
  outgoing: OutgoingRequest[];
}

export interface GroupView {
  avatar?: string;
  call?: CallSummary;
  creators: string[];
  last: string;
  lastBy: string;
  members: string[];
  mine: boolean;
  muted?: boolean;
  mutedUntil?: number;
  mutedUnread?: number;
  name: string;
  named: boolean;
  notifyLevel?: 'all' | 'mentions' | 'nothing';
  roomId: string;
  saved: boolean;
  time: string;
  ts: number;
  unread: number;
}

export interface PendingInvite {
  room_id: string;
  name: string;
  inviter: string | null;
  inviter_name: string | null;
  is_space: boolean;
  is_direct: boolean;
}

export interface FileView {
  name: string;
  size: string;
  bytes: number;
  kind: string;
  mime: string;
  progress?: number;
  album?: string;
  duration?: number;
  geo_uri?: string;
  h?: number;
  note?: boolean;
  sticker?: boolean;
  voice?: boolean;
  w?: number;
  waveform?: number[];
}

export interface ReactionView {
  emoji: string;
  count: number;
  mine: boolean;
  who: string[];
}

export interface ReplyView {
  author: string;
  id: string;
  text: string | [string, string];
}

export interface MessageView {
  id: string;
  author: string;
  time: string;
  text: string;
  ts: number;
  deleted?: boolean;
  edited?: boolean;
  editedTs?: number;
  error?: string;
  file?: FileView;
  fwd?: string;
  html?: string;
  local?: boolean;
  ping?: boolean;
  poll?: unknown;
  reactions?: ReactionView[];
  reply?: ReplyView;
  replyTo?: string;
  status?: string;
  thread?: string;
  utd?: boolean;
  utdFinal?: boolean;
}

export interface NewDevice {
  id: string;
  name: string;
}

export interface NotifyRuleView {
  level?: 'all' | 'mentions' | 'nothing';
  suppressEveryone?: boolean;
  mutedUntil?: number;
}

export interface NotifyView {
  rules: Record<string, NotifyRuleView>;
  default: 'all' | 'mentions';
}

export interface ServerCategory {
  id: string;
  name: string;
}

export interface SpaceRole {
  id: string;
  name: string;
  color: string;
  level: number;
}

export interface ServerEmoji {
  name: string;
  mxc: string;
  url?: string;
}

export interface ServerLevels {
  invite: number;
  kick: number;
  ban: number;
  redact: number;
  state: number;
  channels: number;
  name: number;
  topic: number;
  avatar: number;
  power: number;
  links: number;
}

export type ServerMode = 'community' | 'open' | 'closed';

export interface OwnTimeout {
  until: number;
  reason: string;
}

export interface SoundEntry {
  id: string;
  name: string;
  emoji: string;
  mxc: string;
}

export interface ServerSticker {
  name: string;
  mxc: string;
  w: number;
  h: number;
  mime: string;
  url?: string;
}

export interface ServerThresholds {
  invite: number;
  kick: number;
  ban: number;
  redact: number;
  power: number;
  channels: number;
  pin: number;
  mention: number;
  voice: number;
}

export interface ServerView {
  avatar?: string;
  avatarMxc?: string;
  banner?: string;
  categories?: ServerCategory[];
  creators?: string[];
  customRoles?: SpaceRole[];
  desc?: string;
  emoji?: ServerEmoji[];
  hue: number;
  id: string;
  levels?: ServerLevels;
  memberIds?: string[];
  members: number;
  mentions?: number;
  mode?: ServerMode;
  muted?: boolean;
  mutedUntil?: number;
  myLevel?: number;
  myTimeout?: OwnTimeout;
  name: string | [string, string];
  notifyLevel?: 'all' | 'mentions' | 'nothing';
  online: number;
  roles?: Record<string, number>;
  short: string;
  sounds?: SoundEntry[];
  stickers?: ServerSticker[];
  suppressEveryone?: boolean;
  thresholds?: ServerThresholds;
  timeouts?: Record<string, number>;
  unread?: boolean;
}

export interface UserView {
  activity?: string;
  avatar?: string;
  avatarMxc?: string;
  hue?: number;
  id: string;
  lastActive?: number;
  name?: string;
  presence?: string;
  status?: string;
}

export interface VoiceLink {
  now: number;
  jitter: number | null;
  route: string;
  relayProto: string | null;
  relayHost: string | null;
  network: string | null;
  history: number[];
}

export interface VoiceMemberView {
  userId: string;
  muted: boolean;
  deafened: boolean;
  speaking: boolean;
  quality: string;
  band?: number;
  camera?: boolean;
  localMuted?: boolean;
  serverMuted?: boolean;
  streams?: string[];
  volume?: number;
}

export interface VoiceDevice {
  state: string;
  name: string;
}

export interface VoiceConnState {
  reconnecting: boolean;
  quality: string;
  fallbackFrom: string | null;
  sfu: string;
}

export interface VoiceDiagnostics {
  frames_rx: number;
  samples_rx: number;
  rms: number | null;
  freq_rx: number;
  frames_tx: number;
  decrypt_errors: number;
  missing_key: number;
  e2ee_ok_events: number;
  remote_participants: number;
  connected: boolean;
  e2ee_enabled: boolean;
  video_frames_rx: number;
  video_size: [number, number];
  video_luma: number | null;
  speakers: string[];
  ptt_presses: number;
  mic_error: boolean;
  stream_frames_rx: number;
  stream_rms: number | null;
  stream_freq_rx: number;
}

export type StreamSource = 'screen' | 'camera';

export interface StreamView {
  id: string;
  owner: string;
  title: string;
  source: StreamSource;
  audio: boolean;
  audioError?: string | null;
  audioMuted?: boolean;
  audioScope?: string;
  audioVolume?: number;
  fps: number;
  fpsCap?: number;
  height: number;
  maxHeight?: number;
  mine?: boolean;
  res: string;
  viewers: number;
  width: number;
}

export interface VoiceView {
  aloneLeaveMin: number;
  aloneSecs: number | null;
  channelId: string;
  dm?: string;
  group?: string;
  link: VoiceLink;
  loss: number | null;
  members: VoiceMemberView[];
  mic: VoiceDevice | null;
  monitoring: boolean;
  net?: VoiceConnState;
  noise: 'off' | 'standard' | 'classic' | 'light' | 'balanced' | 'ai' | 'strong';
  output: VoiceDevice | null;
  ping: number;
  selfCamera: boolean;
  selfDeafened: boolean;
  selfMuted: boolean;
  serverId: string;
  serverMuted?: boolean;
  speakingMuted: boolean;
  stats: VoiceDiagnostics;
  streams: StreamView[];
}

export interface Snapshot {
  archived: string[];
  call: CallView | null;
  channels: Record<string, ChannelView[]>;
  cleared?: Record<string, number>;
  conn: SyncStatus;
  dms: DmView[];
  dnd: boolean;
  favs: string[];
  friends: FriendsView;
  groups: GroupView[];
  homeserverName?: string;
  invites: PendingInvite[];
  me: string;
  messages: Record<string, MessageView[]>;
  newDevices: NewDevice[];
  notify: NotifyView;
  pins: Record<string, string[]>;
  presenceKnown: boolean;
  recovery: string;
  rev: number;
  selfDeafened: boolean;
  selfMuted: boolean;
  servers: ServerView[];
  status: string;
  typing: Record<string, string[]>;
  unreadFrom: Record<string, string>;
  users: Record<string, UserView>;
  voice: VoiceView | null;
}

export type SnapshotUpdate = Partial<Snapshot>;

export type CommandName =
  | 'brelk_autostart'
  | 'brelk_log_path'
  | 'brelk_open'
  | 'brelk_startup'
  | 'brelk_ui_ready'
  | 'brelk_update_check'
  | 'brelk_update_install'
  | 'brelk_default_server'
  | 'brelk_conn_retry'
  | 'brelk_net'
  | 'brelk_delete'
  | 'brelk_discard'
  | 'brelk_edit'
  | 'brelk_retry_send'
  | 'brelk_send'
  | 'brelk_clear_history'
  | 'brelk_download'
  | 'brelk_forward'
  | 'brelk_history'
  | 'brelk_history_more'
  | 'brelk_mark_read'
  | 'brelk_mark_unread'
  | 'brelk_pin'
  | 'brelk_pins'
  | 'brelk_react'
  | 'brelk_read'
  | 'brelk_read_by'
  | 'brelk_report'
  | 'brelk_room_perms'
  | 'brelk_send_poll'
  | 'brelk_set_archived'
  | 'brelk_set_favourite'
  | 'brelk_typing'
  | 'brelk_view'
  | 'brelk_email_add'
  | 'brelk_email_remove'
  | 'brelk_email_request'
  | 'brelk_email_submit'
  | 'brelk_emails'
  | 'brelk_invite_valid'
  | 'brelk_login'
  | 'brelk_logout'
  | 'brelk_password_reset'
  | 'brelk_recover'
  | 'brelk_register'
  | 'brelk_registration_info'
  | 'brelk_restore'
  | 'brelk_save_recovery_key'
  | 'brelk_setup_recovery'
  | 'brelk_snapshot'
  | 'brelk_username_available'
  | 'brelk_account_settings'
  | 'brelk_ack_device'
  | 'brelk_change_password'
  | 'brelk_deactivate_account'
  | 'brelk_ignore'
  | 'brelk_ignored'
  | 'brelk_new_recovery_key'
  | 'brelk_profile'
  | 'brelk_profile_extra'
  | 'brelk_profile_extra_set'
  | 'brelk_remove_avatar'
  | 'brelk_rename_session'
  | 'brelk_sessions'
  | 'brelk_set_account_settings'
  | 'brelk_set_avatar'
  | 'brelk_set_display_name'
  | 'brelk_set_status'
  | 'brelk_sign_out_sessions'
  | 'brelk_unignore'
  | 'brelk_usage'
  | 'brelk_usage_full'
  | 'brelk_verify_accept'
  | 'brelk_verify_cancel'
  | 'brelk_verify_confirm'
  | 'brelk_verify_device'
  | 'brelk_verify_this_device'
  | 'brelk_channel_access'
  | 'brelk_channel_delete'
  | 'brelk_channel_forum'
  | 'brelk_channel_order'
  | 'brelk_channel_rename'
  | 'brelk_create_channel'
  | 'brelk_create_server'
  | 'brelk_invite'
  | 'brelk_leave'
  | 'brelk_sound_bytes'
  | 'brelk_space_avatar'
  | 'brelk_space_bans'
  | 'brelk_space_categories'
  | 'brelk_space_delete'
  | 'brelk_space_perms'
  | 'brelk_space_update'
  | 'brelk_discord_template'
  | 'brelk_discover'
  | 'brelk_invite_accept'
  | 'brelk_invite_decline'
  | 'brelk_invite_link_create'
  | 'brelk_invite_link_revoke'
  | 'brelk_invite_links'
  | 'brelk_invites'
  | 'brelk_join_community'
  | 'brelk_join_link'
  | 'brelk_link_info'
  | 'brelk_take_join_link'
  | 'brelk_audit_log'
  | 'brelk_emoji_add'
  | 'brelk_emoji_delete'
  | 'brelk_member_ban'
  | 'brelk_member_kick'
  | 'brelk_member_role'
  | 'brelk_member_timeout'
  | 'brelk_member_unban'
  | 'brelk_member_untimeout'
  | 'brelk_server_mode'
  | 'brelk_sound_add'
  | 'brelk_sound_delete'
  | 'brelk_sound_send'
  | 'brelk_space_roles'
  | 'brelk_space_thresholds'
  | 'brelk_sticker_add'
  | 'brelk_sticker_delete'
  | 'brelk_sticker_send'
  | 'brelk_screen_start'
  | 'brelk_screen_stop'
  | 'brelk_share_audio'
  | 'brelk_share_quality'
  | 'brelk_stream_volume'
  | 'brelk_voice_deafen'
  | 'brelk_voice_join'
  | 'brelk_voice_leave'
  | 'brelk_voice_limit'
  | 'brelk_voice_mod'
  | 'brelk_voice_mute'
  | 'brelk_voice_status'
  | 'brelk_audio_devices'
  | 'brelk_audio_settings'
  | 'brelk_audio_status'
  | 'brelk_devices'
  | 'brelk_mic_monitor'
  | 'brelk_mic_record'
  | 'brelk_mic_record_stop'
  | 'brelk_mic_test'
  | 'brelk_play_pcm'
  | 'brelk_stream_ducking'
  | 'brelk_test_sound'
  | 'brelk_user_volume'
  | 'brelk_voice_test_cancel'
  | 'brelk_voice_test_play'
  | 'brelk_voice_test_record'
  | 'brelk_voice_test_save'
  | 'brelk_camera_off'
  | 'brelk_camera_on'
  | 'brelk_camera_preview'
  | 'brelk_camera_preview_stop'
  | 'brelk_cameras'
  | 'brelk_frame'
  | 'brelk_frame_close'
  | 'brelk_popout'
  | 'brelk_set_watch'
  | 'brelk_stream_stats'
  | 'brelk_unwatch'
  | 'brelk_watch'
  | 'brelk_app_audio_support'
  | 'brelk_screen_sources'
  | 'brelk_screen_thumb'
  | 'brelk_file_bytes'
  | 'brelk_gif_fetch'
  | 'brelk_gif_search'
  | 'brelk_image'
  | 'brelk_link_preview'
  | 'brelk_media_upload'
  | 'brelk_send_file'
  | 'brelk_sticker_api'
  | 'brelk_upload_limit'
  | 'brelk_call'
  | 'brelk_dm'
  | 'brelk_dm_open'
  | 'brelk_friend_accept'
  | 'brelk_friend_add'
  | 'brelk_friend_cancel'
  | 'brelk_friend_decline'
  | 'brelk_friend_remove'
  | 'brelk_group_add'
  | 'brelk_group_create'
  | 'brelk_group_leave'
  | 'brelk_group_rename'
  | 'brelk_ring_test'
  | 'brelk_saved_room'
  | 'brelk_user_lookup'
  | 'brelk_core_prefs'
  | 'brelk_get_notify_prefs'
  | 'brelk_notify_reset'
  | 'brelk_notify_set'
  | 'brelk_take_open_room'
  | 'brelk_test_notification'
  | 'brelk_hotkeys'
  | 'brelk_ptt';

/** What each command answers; `unknown` where its answer is not declared yet. */
export interface Answers {
  brelk_autostart: unknown;
  brelk_log_path: unknown;
  brelk_open: unknown;
  brelk_startup: unknown;
  brelk_ui_ready: unknown;
  brelk_update_check: unknown;
  brelk_update_install: unknown;
  brelk_default_server: unknown;
  brelk_conn_retry: unknown;
  brelk_net: unknown;
  brelk_delete: unknown;
  brelk_discard: unknown;
  brelk_edit: unknown;
  brelk_retry_send: unknown;
  brelk_send: unknown;
  brelk_clear_history: unknown;
  brelk_download: unknown;
  brelk_forward: unknown;
  brelk_history: unknown;
  brelk_history_more: unknown;
  brelk_mark_read: unknown;
  brelk_mark_unread: unknown;
  brelk_pin: unknown;
  brelk_pins: unknown;
  brelk_react: unknown;
  brelk_read: unknown;
  brelk_read_by: unknown;
  brelk_report: unknown;
  brelk_room_perms: unknown;
  brelk_send_poll: unknown;
  brelk_set_archived: unknown;
  brelk_set_favourite: unknown;
  brelk_typing: unknown;
  brelk_view: unknown;
  brelk_email_add: unknown;
  brelk_email_remove: unknown;
  brelk_email_request: unknown;
  brelk_email_submit: unknown;
  brelk_emails: unknown;
  brelk_invite_valid: unknown;
  brelk_login: unknown;
  brelk_logout: unknown;
  brelk_password_reset: unknown;
  brelk_recover: unknown;
  brelk_register: unknown;
  brelk_registration_info: unknown;
  brelk_restore: unknown;
  brelk_save_recovery_key: unknown;
  brelk_setup_recovery: unknown;
  brelk_snapshot: Snapshot;
  brelk_username_available: unknown;
  brelk_account_settings: unknown;
  brelk_ack_device: unknown;
  brelk_change_password: unknown;
  brelk_deactivate_account: unknown;
  brelk_ignore: unknown;
  brelk_ignored: unknown;
  brelk_new_recovery_key: unknown;
  brelk_profile: unknown;
  brelk_profile_extra: unknown;
  brelk_profile_extra_set: unknown;
  brelk_remove_avatar: unknown;
  brelk_rename_session: unknown;
  brelk_sessions: unknown;
  brelk_set_account_settings: unknown;
  brelk_set_avatar: unknown;
  brelk_set_display_name: unknown;
  brelk_set_status: unknown;
  brelk_sign_out_sessions: unknown;
  brelk_unignore: unknown;
  brelk_usage: unknown;
  brelk_usage_full: unknown;
  brelk_verify_accept: unknown;
  brelk_verify_cancel: unknown;
  brelk_verify_confirm: unknown;
  brelk_verify_device: unknown;
  brelk_verify_this_device: unknown;
  brelk_channel_access: unknown;
  brelk_channel_delete: unknown;
  brelk_channel_forum: unknown;
  brelk_channel_order: unknown;
  brelk_channel_rename: unknown;
  brelk_create_channel: unknown;
  brelk_create_server: unknown;
  brelk_invite: unknown;
  brelk_leave: unknown;
  brelk_sound_bytes: Uint8Array;
  brelk_space_avatar: unknown;
  brelk_space_bans: unknown;
  brelk_space_categories: unknown;
  brelk_space_delete: unknown;
  brelk_space_perms: unknown;
  brelk_space_update: unknown;
  brelk_discord_template: unknown;
  brelk_discover: unknown;
  brelk_invite_accept: unknown;
  brelk_invite_decline: unknown;
  brelk_invite_link_create: unknown;
  brelk_invite_link_revoke: unknown;
  brelk_invite_links: unknown;
  brelk_invites: unknown;
  brelk_join_community: unknown;
  brelk_join_link: unknown;
  brelk_link_info: unknown;
  brelk_take_join_link: unknown;
  brelk_audit_log: unknown;
  brelk_emoji_add: unknown;
  brelk_emoji_delete: unknown;
  brelk_member_ban: unknown;
  brelk_member_kick: unknown;
  brelk_member_role: unknown;
  brelk_member_timeout: unknown;
  brelk_member_unban: unknown;
  brelk_member_untimeout: unknown;
  brelk_server_mode: unknown;
  brelk_sound_add: unknown;
  brelk_sound_delete: unknown;
  brelk_sound_send: unknown;
  brelk_space_roles: unknown;
  brelk_space_thresholds: unknown;
  brelk_sticker_add: unknown;
  brelk_sticker_delete: unknown;
  brelk_sticker_send: unknown;
  brelk_screen_start: unknown;
  brelk_screen_stop: unknown;
  brelk_share_audio: unknown;
  brelk_share_quality: unknown;
  brelk_stream_volume: unknown;
  brelk_voice_deafen: unknown;
  brelk_voice_join: unknown;
  brelk_voice_leave: unknown;
  brelk_voice_limit: unknown;
  brelk_voice_mod: unknown;
  brelk_voice_mute: unknown;
  brelk_voice_status: unknown;
  brelk_audio_devices: unknown;
  brelk_audio_settings: unknown;
  brelk_audio_status: unknown;
  brelk_devices: unknown;
  brelk_mic_monitor: unknown;
  brelk_mic_record: unknown;
  brelk_mic_record_stop: unknown;
  brelk_mic_test: unknown;
  brelk_play_pcm: unknown;
  brelk_stream_ducking: unknown;
  brelk_test_sound: unknown;
  brelk_user_volume: unknown;
  brelk_voice_test_cancel: unknown;
  brelk_voice_test_play: unknown;
  brelk_voice_test_record: unknown;
  brelk_voice_test_save: unknown;
  brelk_camera_off: unknown;
  brelk_camera_on: unknown;
  brelk_camera_preview: unknown;
  brelk_camera_preview_stop: unknown;
  brelk_cameras: unknown;
  brelk_frame: Uint8Array;
  brelk_frame_close: unknown;
  brelk_popout: unknown;
  brelk_set_watch: unknown;
  brelk_stream_stats: unknown;
  brelk_unwatch: unknown;
  brelk_watch: unknown;
  brelk_app_audio_support: unknown;
  brelk_screen_sources: unknown;
  brelk_screen_thumb: unknown;
  brelk_file_bytes: Uint8Array;
  brelk_gif_fetch: Uint8Array;
  brelk_gif_search: unknown;
  brelk_image: unknown;
  brelk_link_preview: unknown;
  brelk_media_upload: unknown;
  brelk_send_file: unknown;
  brelk_sticker_api: unknown;
  brelk_upload_limit: unknown;
  brelk_call: unknown;
  brelk_dm: unknown;
  brelk_dm_open: unknown;
  brelk_friend_accept: unknown;
  brelk_friend_add: unknown;
  brelk_friend_cancel: unknown;
  brelk_friend_decline: unknown;
  brelk_friend_remove: unknown;
  brelk_group_add: unknown;
  brelk_group_create: unknown;
  brelk_group_leave: unknown;
  brelk_group_rename: unknown;
  brelk_ring_test: unknown;
  brelk_saved_room: unknown;
  brelk_user_lookup: unknown;
  brelk_core_prefs: unknown;
  brelk_get_notify_prefs: unknown;
  brelk_notify_reset: unknown;
  brelk_notify_set: unknown;
  brelk_take_open_room: unknown;
  brelk_test_notification: unknown;
  brelk_hotkeys: unknown;
  brelk_ptt: unknown;
}

/** What each event carries. */
export interface Events {
  'brelk://update': SnapshotUpdate;
}
