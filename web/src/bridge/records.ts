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

export interface HistoryMore {
  loaded: number;
  more: boolean;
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

export interface RoomPerms {
  pin: boolean;
  redact: boolean;
  room_mention: boolean;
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

export interface CallView {
  roomId: string;
  peer: string;
  incoming: boolean;
  since: number;
  group: string | null;
  video: boolean;
  encrypted: boolean;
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

export interface RoamingSettings {
  v?: number;
  ts?: number;
  stream?: Record<string, string | number | boolean>;
  privacy?: Record<string, string | number | boolean>;
  notify?: Record<string, string | number | boolean>;
  appearance?: Record<string, string | number | boolean>;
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

export interface SpaceBan {
  userId: string;
  reason: string;
}

export interface DirectoryEntry {
  room_id: string;
  name: string;
  topic: string;
  members: number;
  avatar: string | null;
  joined: boolean;
}

export interface InviteLinkView {
  id: string;
  by: string;
  created: number;
  expires: number;
  maxUses: number;
  uses: number;
  channel: string | null;
  active: boolean;
  url: string | null;
}

export interface JoinedLink {
  serverId: string;
  name: string;
  channel: string | null;
  joined: boolean;
}

export interface LinkInfo {
  serverId: string;
  name: string;
  by: string | null;
  channel: string | null;
  registration: string | null;
}

export interface AuditEntry {
  ts: number;
  actor: string;
  action: string;
  target: string;
  detail: string;
}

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

export interface LinkPreview {
  title: string;
  desc: string;
  site: string;
  image: string | null;
}

export interface FriendAdded {
  userId: string;
  roomId: string;
}

export interface UserLookup {
  id: string;
  name: string;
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

export type SnapshotUpdate = Partial<Snapshot>;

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
  brelk_delete: null;
  brelk_discard: null;
  brelk_edit: null;
  brelk_retry_send: null;
  brelk_send: string;
  brelk_clear_history: null;
  brelk_download: string;
  brelk_forward: null;
  brelk_history: null;
  brelk_history_more: HistoryMore;
  brelk_mark_read: null;
  brelk_mark_unread: null;
  brelk_pin: null;
  brelk_pins: MessageView[];
  brelk_react: null;
  brelk_read: null;
  brelk_read_by: string[];
  brelk_report: null;
  brelk_room_perms: RoomPerms;
  brelk_send_poll: null;
  brelk_set_archived: null;
  brelk_set_favourite: null;
  brelk_typing: null;
  brelk_view: null;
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
  brelk_snapshot: Snapshot;
  brelk_username_available: boolean;
  brelk_account_settings: RoamingSettings | null;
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
  brelk_channel_access: null;
  brelk_channel_delete: null;
  brelk_channel_forum: null;
  brelk_channel_order: null;
  brelk_channel_rename: null;
  brelk_create_channel: string;
  brelk_create_server: string;
  brelk_invite: string;
  brelk_leave: null;
  brelk_sound_bytes: Uint8Array;
  brelk_space_avatar: null;
  brelk_space_bans: SpaceBan[];
  brelk_space_categories: null;
  brelk_space_delete: null;
  brelk_space_perms: null;
  brelk_space_update: null;
  brelk_discord_template: unknown;
  brelk_discover: DirectoryEntry[];
  brelk_invite_accept: null;
  brelk_invite_decline: null;
  brelk_invite_link_create: string;
  brelk_invite_link_revoke: null;
  brelk_invite_links: InviteLinkView[];
  brelk_invites: PendingInvite[];
  brelk_join_community: null;
  brelk_join_link: JoinedLink;
  brelk_link_info: LinkInfo;
  brelk_take_join_link: string | null;
  brelk_audit_log: AuditEntry[];
  brelk_emoji_add: null;
  brelk_emoji_delete: null;
  brelk_member_ban: number;
  brelk_member_kick: null;
  brelk_member_role: null;
  brelk_member_timeout: null;
  brelk_member_unban: null;
  brelk_member_untimeout: null;
  brelk_server_mode: null;
  brelk_sound_add: null;
  brelk_sound_delete: null;
  brelk_sound_send: null;
  brelk_space_roles: null;
  brelk_space_thresholds: null;
  brelk_sticker_add: null;
  brelk_sticker_delete: null;
  brelk_sticker_send: null;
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
  brelk_image: string;
  brelk_link_preview: LinkPreview;
  brelk_media_upload: string;
  brelk_send_file: string;
  brelk_sticker_api: unknown;
  brelk_upload_limit: number;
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
  'brelk://update': SnapshotUpdate;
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
