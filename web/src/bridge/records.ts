// Written by the native build (brelk_export_commands) from the records the back end writes; a native
// test keeps this copy equal to the export. Do not edit: change the records.

export interface StartupChoice {
  enabled: boolean;
  minimized: boolean;
}

export interface UpdateCurrent {
  current: string;
  available: boolean;
}

export interface UpdateOffer {
  current: string;
  available: boolean;
  version: string;
  notes: string | null;
  date: string | null;
  mandatory: boolean;
  minVersion: string;
}

export interface NetReport {
  ping: number;
  now: number;
  loss: number | null;
  jitter: number | null;
  route: string;
  relayProto: string | null;
  relayHost: string | null;
  network: string | null;
  history: number[];
  sfu: string;
}

export interface EmailSession {
  purpose: 'register' | 'password_reset' | 'add_to_account';
  email: string;
  client_secret: string;
  sid: string;
  send_attempt: number;
}

export interface SessionStart {
  userId: string;
  recovery: string;
}

export interface RegistrationInfo {
  enabled: boolean;
  needs_invite: boolean;
  email: boolean;
  needs_email: boolean;
  flows: string[][];
}

export interface OwnProfile {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
  avatar: string | null;
  verified: boolean;
  recovery: string;
}

export interface ProfileExtra {
  about: string;
  status: string;
  banner: string;
  accent: string;
  nameColor: string;
  joinSound: string;
  nameStyle: string;
}

export interface SessionDevice {
  device_id: string;
  name: string | null;
  last_seen_ms: number | null;
  last_seen_ip: string | null;
  current: boolean;
  verified: boolean;
  e2ee: boolean;
}

export interface ResourceUsage {
  rss_kib: number;
  pss_kib: number;
  cpu_ms: number;
  threads: number;
  ui_rss_kib: number;
  ui_cpu_ms: number;
  ui_processes: number;
  cpus: number;
}

export interface CallCodec {
  direction: string;
  mime: string;
  clock_rate: number;
  channels: number;
  fmtp: string;
  target_bitrate: number | null;
}

export interface CallPlayout {
  decoded_samples: number;
  concealed_samples: number;
  silent_concealed_samples: number;
  packets_received: number;
  packets_lost: number;
  inserted_samples: number;
  removed_samples: number;
  discarded_packets: number;
}

export interface CallStats {
  audio_codecs: CallCodec[];
  audio_playout: CallPlayout;
  bytes_sent: number;
  bytes_received: number;
  rtt_ms: number;
  rtt_now_ms: number;
  loss_pct: number;
  jitter_ms: number;
  route: string;
  relay_proto: string | null;
  relay_host: string | null;
  network: string | null;
  history: number[];
}

export interface AudioCounters {
  framesIn: number;
  framesSent: number;
  framesOut: number;
  gated: number;
}

export interface UsageFull {
  usage: ResourceUsage;
  net: CallStats | null;
  inVoice: boolean;
  audio: AudioCounters;
}

export interface LinkPreview {
  title: string;
  desc: string;
  site: string;
  image: string | null;
}

export interface NotifyPrefs {
  desktop: boolean;
  preview: boolean;
  mentionsOnly: boolean;
  dnd: boolean;
  receipts: boolean;
  closeToTray: boolean;
  lang: string;
}

export interface RoomNotifyRule {
  level?: 'all' | 'mentions' | 'nothing';
  suppressEveryone?: boolean;
  mutedUntil?: number;
}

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
  brelk_autostart: boolean;
  brelk_log_path: string;
  brelk_open: null;
  brelk_startup: StartupChoice;
  brelk_ui_ready: null;
  brelk_update_check: UpdateCurrent | UpdateOffer;
  brelk_update_install: null;
  brelk_default_server: string | null;
  brelk_conn_retry: null;
  brelk_net: NetReport | null;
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
  brelk_email_add: null;
  brelk_email_remove: null;
  brelk_email_request: EmailSession;
  brelk_email_submit: null;
  brelk_emails: string[];
  brelk_invite_valid: boolean | null;
  brelk_login: SessionStart;
  brelk_logout: null;
  brelk_password_reset: null;
  brelk_recover: string;
  brelk_register: SessionStart;
  brelk_registration_info: RegistrationInfo;
  brelk_restore: SessionStart | null;
  brelk_save_recovery_key: string;
  brelk_setup_recovery: string;
  brelk_snapshot: unknown;
  brelk_username_available: boolean;
  brelk_account_settings: Record<string, unknown> | null;
  brelk_ack_device: null;
  brelk_change_password: null;
  brelk_deactivate_account: null;
  brelk_ignore: string;
  brelk_ignored: string[];
  brelk_new_recovery_key: string;
  brelk_profile: OwnProfile;
  brelk_profile_extra: ProfileExtra;
  brelk_profile_extra_set: null;
  brelk_remove_avatar: null;
  brelk_rename_session: null;
  brelk_sessions: SessionDevice[];
  brelk_set_account_settings: null;
  brelk_set_avatar: string;
  brelk_set_display_name: null;
  brelk_set_status: null;
  brelk_sign_out_sessions: null;
  brelk_unignore: null;
  brelk_usage: ResourceUsage;
  brelk_usage_full: UsageFull;
  brelk_verify_accept: null;
  brelk_verify_cancel: null;
  brelk_verify_confirm: null;
  brelk_verify_device: string;
  brelk_verify_this_device: string;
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
  brelk_image: string;
  brelk_link_preview: LinkPreview;
  brelk_media_upload: string;
  brelk_send_file: string;
  brelk_sticker_api: unknown;
  brelk_upload_limit: number;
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
  brelk_core_prefs: null;
  brelk_get_notify_prefs: NotifyPrefs;
  brelk_notify_reset: null;
  brelk_notify_set: RoomNotifyRule;
  brelk_take_open_room: string | null;
  brelk_test_notification: null;
  brelk_hotkeys: string | null;
  brelk_ptt: number;
}

/** What each event carries. */
export interface Events {
}
