// Written by the native build (brelk_export_commands) from the records the back end writes; a native
// test keeps this copy equal to the export. Do not edit: change the records.

export type NoticeCode = 'back_online' | 'invited' | 'message' | 'message_sound' | 'route' | 'sfu_fallback' | 'mic_missing' | 'out_missing' | 'no_mic' | 'mic_gone' | 'out_gone' | 'voice_elsewhere' | 'voice_back' | 'voice_ended' | 'server_muted' | 'server_unmuted' | 'left_alone' | 'camera_lost' | 'voice_moving' | 'voice_moved' | 'friend_request' | 'call_ring' | 'call_missed' | 'call_declined' | 'call_declined_one' | 'call_no_answer' | 'call_ended' | 'channel_deleted' | 'space_deleted';

export interface NoNoticeArgs {
}

export interface RoomNoticeArgs {
  room: string;
  name: string;
}

export interface MessageNoticeArgs {
  room: string;
  who: string;
  place: string;
  mention: boolean;
}

export interface MessageSoundNoticeArgs {
  mention: boolean;
}

export interface RouteNoticeArgs {
  detour: boolean;
}

export interface SfuFallbackNoticeArgs {
  from: string;
  to: string;
}

export interface DeviceNoticeArgs {
  name: string;
}

export interface DeviceGoneNoticeArgs {
  name: string;
  now: string;
}

export interface VoiceElsewhereNoticeArgs {
  room: string | null;
}

export interface VoiceEndedNoticeArgs {
  reason: string;
  by?: string;
}

export interface ServerMutedNoticeArgs {
  by?: string;
}

export interface VoiceMovingNoticeArgs {
  by: string;
  name: string;
}

export interface VoiceMovedNoticeArgs {
  by: string;
  to: string;
  name: string;
}

export interface PeerNoticeArgs {
  room: string;
  who: string;
}

export interface CallRingNoticeArgs {
  room: string;
  who: string;
  group: string | null;
  video: boolean;
}

export interface CallEndedNoticeArgs {
  room: string;
}

export type Notice =
  | { code: 'back_online'; args: NoNoticeArgs }
  | { code: 'invited'; args: RoomNoticeArgs }
  | { code: 'message'; args: MessageNoticeArgs }
  | { code: 'message_sound'; args: MessageSoundNoticeArgs }
  | { code: 'route'; args: RouteNoticeArgs }
  | { code: 'sfu_fallback'; args: SfuFallbackNoticeArgs }
  | { code: 'mic_missing'; args: DeviceNoticeArgs }
  | { code: 'out_missing'; args: DeviceNoticeArgs }
  | { code: 'no_mic'; args: DeviceNoticeArgs }
  | { code: 'mic_gone'; args: DeviceGoneNoticeArgs }
  | { code: 'out_gone'; args: DeviceGoneNoticeArgs }
  | { code: 'voice_elsewhere'; args: VoiceElsewhereNoticeArgs }
  | { code: 'voice_back'; args: NoNoticeArgs }
  | { code: 'voice_ended'; args: VoiceEndedNoticeArgs }
  | { code: 'server_muted'; args: ServerMutedNoticeArgs }
  | { code: 'server_unmuted'; args: NoNoticeArgs }
  | { code: 'left_alone'; args: NoNoticeArgs }
  | { code: 'camera_lost'; args: DeviceNoticeArgs }
  | { code: 'voice_moving'; args: VoiceMovingNoticeArgs }
  | { code: 'voice_moved'; args: VoiceMovedNoticeArgs }
  | { code: 'friend_request'; args: PeerNoticeArgs }
  | { code: 'call_ring'; args: CallRingNoticeArgs }
  | { code: 'call_missed'; args: PeerNoticeArgs }
  | { code: 'call_declined'; args: PeerNoticeArgs }
  | { code: 'call_declined_one'; args: PeerNoticeArgs }
  | { code: 'call_no_answer'; args: PeerNoticeArgs }
  | { code: 'call_ended'; args: CallEndedNoticeArgs }
  | { code: 'channel_deleted'; args: RoomNoticeArgs }
  | { code: 'space_deleted'; args: RoomNoticeArgs };

export interface SessionEnded {
  soft: boolean;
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

export interface UploadProgress {
  id: string;
  sent: number;
  total: number;
}

export interface VerificationFlow {
  flow_id: string;
  user_id: string;
  device_id: string | null;
  device_name: string | null;
  state: string;
  emojis: [string, string][];
  decimals: [number, number, number] | null;
  we_started: boolean;
  reason: string | null;
}

export interface LinkJoined {
  serverId: string;
  userId: string;
  name: string;
}

export interface VoicePhase {
  room: string;
  phase: string;
  ms: number;
}

export interface SoundPlayed {
  id: string;
  from: string;
}

export interface HotkeyPressed {
  action: 'camera';
}

export interface MicMeter {
  db: number;
  peakDb: number;
  threshold: number;
  open: boolean;
  speech: number;
}

export type MicRecordPhase = 'recording' | 'playing' | 'done' | 'error';

export interface MicRecordProgress {
  phase: MicRecordPhase;
  progress?: number;
  ms?: number;
  stopped?: boolean;
}

export type VoiceTestPhase = 'preparing' | 'recording' | 'ready';

export interface VoiceTestProgress {
  phase: VoiceTestPhase;
  progress: number;
}

export interface SplashPhase {
  phase: string;
  version: string | null;
}

export interface DownloadProgress {
  done: number;
  total: number | null;
}

export interface PackageVerified {
  verified: boolean;
  bytes: number;
}

export interface SmokeHello {
  hello: string;
  n: number;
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
  brelk_snapshot: unknown;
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
  'brelk://notice': Notice;
  'brelk://session-ended': SessionEnded;
  'brelk://prefs': NotifyPrefs;
  'brelk://open-room': string;
  'brelk://progress': UploadProgress;
  'brelk://verify': VerificationFlow;
  'brelk://ready': null;
  'brelk://join-link': string;
  'brelk://link-joined': LinkJoined;
  'brelk://voice-phase': VoicePhase;
  'brelk://sound': SoundPlayed;
  'brelk://hotkey': HotkeyPressed;
  'brelk://mic-level': MicMeter;
  'brelk://mic-record': MicRecordProgress;
  'brelk://voice-test': VoiceTestProgress;
  'brelk://splash': SplashPhase;
  'brelk://update-progress': DownloadProgress | PackageVerified;
  'brelk://smoke': SmokeHello;
}
