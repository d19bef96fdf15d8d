// The parts of the back end's snapshot that the shell of the page reads.
export interface ChannelView {
  id: string;
  kind: 'text' | 'voice';
  name: string;
  mentions?: number;
  unread?: boolean;
  unreadCount?: number;
  voice?: string[];
  // Of a voice channel's call (not the own one): who is muted, sharing the screen, showing a camera.
  voiceMuted?: string[];
  voiceLive?: string[];
  voiceCams?: string[];
  [key: string]: unknown;
}

export interface ServerView {
  id: string;
  name: string;
  mentions?: number;
  unread?: boolean;
  [key: string]: unknown;
}

export interface StreamView {
  id: string;
  source: string;
  owner: string;
  [key: string]: unknown;
}

// One member of the running call as the snapshot shows them.
export interface VoiceMemberView {
  userId: string;
  speaking?: boolean;
  muted?: boolean;
  deafened?: boolean;
  /** How loud this program plays the member, 0 to 200 percent, and whether it plays them at all. */
  volume?: number;
  localMuted?: boolean;
  [key: string]: unknown;
}

export interface VoiceView {
  serverId: string;
  channelId: string;
  streams: StreamView[];
  members?: VoiceMemberView[];
  selfMuted?: boolean;
  selfDeafened?: boolean;
  group?: unknown;
  dm?: unknown;
  [key: string]: unknown;
}

export interface DmView {
  roomId?: string;
  userId: string;
  unread?: number;
  [key: string]: unknown;
}

export interface GroupView {
  roomId: string;
  name?: string;
  unread?: number;
  [key: string]: unknown;
}

/** The connection status (`conn`): "online", "slow", "offline", "server_down" or "connecting". */
export interface SyncStatus {
  state: string;
  retryInMs: number;
  attempt: number;
  detail: string;
  softLogout?: boolean;
}

/** A room or server the user is invited to (`invites`). */
export interface PendingInvite {
  room_id: string;
  name: string;
  inviter: string | null;
  inviter_name: string | null;
  is_space: boolean;
  is_direct: boolean;
}

/** The account's notification rules and default level (`notify`). */
export interface NotifyView {
  rules: Record<string, { level?: 'all' | 'mentions' | 'nothing'; suppressEveryone?: boolean; mutedUntil?: number }>;
  default: 'all' | 'mentions';
}

export interface Snapshot {
  /** Grows with every record the back end builds; absent in partial payloads. */
  rev?: number;
  me: string;
  users: Record<string, { name?: string; [key: string]: unknown }>;
  servers: ServerView[];
  channels: Record<string, ChannelView[]>;
  dms: DmView[];
  groups: GroupView[];
  voice: VoiceView | null;
  dnd?: boolean;
  recovery?: string;
  conn?: SyncStatus;
  invites?: PendingInvite[];
  notify?: NotifyView;
  typing?: Record<string, string[]>;
  messages?: Record<string, Array<Record<string, unknown>>>;
  selfMuted?: boolean;
  selfDeafened?: boolean;
  status?: string;
  pins?: Record<string, string[]>;
  favs?: string[];
  archived?: string[];
  unreadFrom?: Record<string, string>;
  cleared?: Record<string, number>;
  [key: string]: unknown;
}

/**
 * True when `incoming` was built before the record the page holds. An update and a command's answer
 * travel apart, so an older whole record can arrive after a newer one; it must not undo it.
 */
export function isOlderRecord(current: Snapshot | null, incoming: Record<string, unknown>): boolean {
  return typeof incoming.rev === 'number' && typeof current?.rev === 'number' && incoming.rev <= current.rev;
}

/**
 * Merges one `brelk://update` payload into the page's copy: every top-level key of the payload
 * replaces the key of the same name, keys the payload lacks are kept. A record older than the copy
 * is dropped; among payloads without a revision, whichever comes last wins.
 */
export function mergeSnapshot(current: Snapshot, payload: Record<string, unknown>): Snapshot {
  if (isOlderRecord(current, payload)) return current;
  return { ...current, ...payload } as Snapshot;
}

export const screenStreams = (voice: VoiceView | null | undefined): number =>
  (voice?.streams ?? []).filter((s) => s.source !== 'camera').length;
