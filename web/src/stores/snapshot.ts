// The parts of the back end's snapshot that the shell of the page reads.
export interface ChannelView {
  id: string;
  kind: 'text' | 'voice';
  name: string;
  mentions?: number;
  unread?: boolean;
  unreadCount?: number;
  voice?: string[];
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

export interface VoiceView {
  serverId: string;
  channelId: string;
  streams: StreamView[];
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

export interface Snapshot {
  me: string;
  users: Record<string, { name?: string; [key: string]: unknown }>;
  servers: ServerView[];
  channels: Record<string, ChannelView[]>;
  dms: DmView[];
  groups: GroupView[];
  voice: VoiceView | null;
  dnd?: boolean;
  recovery?: string;
  [key: string]: unknown;
}

export const screenStreams = (voice: VoiceView | null | undefined): number =>
  (voice?.streams ?? []).filter((s) => s.source !== 'camera').length;
