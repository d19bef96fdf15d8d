// Written by the native build (brelk_export_commands) from the records the back end writes; a native
// test keeps this copy equal to the export. Do not edit: change the records.

export interface AudioDeviceEntry {
  id: string;
  name: string;
  default: boolean;
  kind: string;
}

export interface AudioDeviceList {
  inputs: AudioDeviceEntry[];
  outputs: AudioDeviceEntry[];
  host: string;
}

export interface AudioStatus {
  inputRunning: boolean;
  inputGeneration: number;
  outputRunning: boolean;
  inputName: string;
  outputName: string;
  inputMissing: boolean;
  outputMissing: boolean;
  inputError: string | null;
  outputError: string | null;
  host: string;
  inputRate: number;
  inputBandHz: number;
  inputRaw: boolean;
  outputRate: number;
  echoActive: boolean;
  denoise: string;
  vad: string;
  microphoneGainDb: number;
  denoiseMs: number;
  denoiseLate: number;
  denoiseDropped: number;
  denoiseDelayMs: number;
  captureP99Ms: number;
  captureMaxMs: number;
  underruns: number;
  trimmedMs: number;
}

export interface CaptureSource {
  id: number;
  title: string;
  window: boolean;
  width: number;
  height: number;
  primary: boolean;
  backend: string;
}

export interface CaptureDevices {
  audio: AudioDeviceList | null;
  screens: CaptureSource[];
  windows: CaptureSource[];
}

export interface CameraStarted {
  name: string;
  device: string;
  width: number;
  height: number;
}

export interface FrameFeed {
  id: number;
  mailbox: number;
}

export interface CameraEntry {
  id: string;
  name: string;
}

export interface DisplayStats {
  width: number;
  height: number;
  fps: number;
  frames: number;
  jpeg_quality: number;
  encode_ms: number;
}

export interface LayerStats {
  direction: string;
  rid: string;
  width: number;
  height: number;
  fps: number | null;
  bitrate: number | null;
  target_bitrate: number | null;
  codec: string;
  implementation: string;
  hardware: boolean;
  limitation: string | null;
  scalability_mode: string;
  frames: number;
  bytes: number;
  encode_ms: number | null;
  packets_lost: number | null;
}

export interface ShareStats {
  sid: string;
  direction: string;
  requested_height: number | null;
  requested_fps: number | null;
  content: string | null;
  capture_width: number | null;
  capture_height: number | null;
  capture_frames: number | null;
  display: DisplayStats[];
  layers: LayerStats[];
  available_encoders: string[];
}

export interface AppAudioAvailability {
  available: boolean;
  backend: string;
  reason: string | null;
}

export interface PickerSource {
  id: number;
  title: string;
  window: boolean;
  width: number;
  height: number;
  primary: boolean;
  backend: string;
  thumb: string | null;
  live: boolean;
}

export interface FriendAdded {
  userId: string;
  roomId: string;
}

export interface UserLookup {
  id: string;
  name: string;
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
  brelk_screen_start: string;
  brelk_screen_stop: null;
  brelk_share_audio: null;
  brelk_share_quality: null;
  brelk_stream_volume: null;
  brelk_voice_deafen: null;
  brelk_voice_join: null;
  brelk_voice_leave: null;
  brelk_voice_limit: null;
  brelk_voice_mod: null;
  brelk_voice_mute: null;
  brelk_voice_status: null;
  brelk_audio_devices: AudioDeviceList;
  brelk_audio_settings: AudioStatus;
  brelk_audio_status: AudioStatus;
  brelk_devices: CaptureDevices;
  brelk_mic_monitor: AudioStatus;
  brelk_mic_record: null;
  brelk_mic_record_stop: null;
  brelk_mic_test: AudioStatus;
  brelk_play_pcm: null;
  brelk_stream_ducking: null;
  brelk_test_sound: null;
  brelk_user_volume: null;
  brelk_voice_test_cancel: null;
  brelk_voice_test_play: null;
  brelk_voice_test_record: null;
  brelk_voice_test_save: string;
  brelk_camera_off: null;
  brelk_camera_on: CameraStarted;
  brelk_camera_preview: FrameFeed;
  brelk_camera_preview_stop: null;
  brelk_cameras: CameraEntry[];
  brelk_frame: Uint8Array;
  brelk_frame_close: null;
  brelk_popout: null;
  brelk_set_watch: null;
  brelk_stream_stats: ShareStats;
  brelk_unwatch: null;
  brelk_watch: FrameFeed;
  brelk_app_audio_support: AppAudioAvailability;
  brelk_screen_sources: PickerSource[];
  brelk_screen_thumb: string | null;
  brelk_file_bytes: Uint8Array;
  brelk_gif_fetch: Uint8Array;
  brelk_gif_search: unknown;
  brelk_image: unknown;
  brelk_link_preview: unknown;
  brelk_media_upload: unknown;
  brelk_send_file: unknown;
  brelk_sticker_api: unknown;
  brelk_upload_limit: unknown;
  brelk_call: null;
  brelk_dm: string;
  brelk_dm_open: string;
  brelk_friend_accept: null;
  brelk_friend_add: FriendAdded;
  brelk_friend_cancel: null;
  brelk_friend_decline: null;
  brelk_friend_remove: null;
  brelk_group_add: string;
  brelk_group_create: string;
  brelk_group_leave: null;
  brelk_group_rename: null;
  brelk_ring_test: null;
  brelk_saved_room: string;
  brelk_user_lookup: UserLookup;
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
}
