// What the server views make of the snapshot: channels under their categories, the members of a
// server, and the order the channel list asks for after a drag.
import { localize, type Text } from '../lib/lang.svelte';
import type { ServerCategory } from '../bridge/records';
import type { ChannelView, ServerView, Snapshot, VoiceView } from '../stores/snapshot';
import { moveToCategory } from './categories';

export interface ChannelGroup {
  /** The category id, or the default group's key ("text" or "voice") for channels in no category. */
  key: string;
  title: string;
  channels: ChannelView[];
}

const textOf = (value: Text | undefined): string => (value === undefined ? '' : localize(value));

/**
 * The channels in snapshot order, grouped by their category (or by their kind outside categories); the
 * server's categories follow those groups in list order, empty ones too, so a new one can take channels.
 */
export function channelGroups(channels: readonly ChannelView[], categories: readonly ServerCategory[] = []): ChannelGroup[] {
  const groups: ChannelGroup[] = [];
  for (const channel of channels) {
    const key = typeof channel.categoryId === 'string' ? channel.categoryId : channel.kind;
    let group = groups.find((g) => g.key === key);
    if (!group) {
      group = { key, title: textOf(channel.category), channels: [] };
      groups.push(group);
    }
    group.channels.push(channel);
  }
  const listed = (key: string) => categories.some((c) => c.id === key);
  const loose = groups.filter((g) => !listed(g.key));
  const ordered = categories.map((c) => groups.find((g) => g.key === c.id) ?? { key: c.id, title: c.name, channels: [] });
  return [...loose, ...ordered];
}

/** The whole list after `dragged` is dropped on `target`: before it when moving up, after it when down. */
export function channelDropOrder(ids: readonly string[], dragged: string, target: string): string[] | null {
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0 || from === to) return null;
  const rest = ids.filter((id) => id !== dragged);
  rest.splice(rest.indexOf(target) + (from < to ? 1 : 0), 0, dragged);
  return rest;
}

/**
 * The channel-to-category map after `dragged` joins the category of `target` (or leaves every category
 * when `target` has none); null when both already share one.
 */
export function categoryMove(
  channels: readonly ChannelView[],
  dragged: string,
  target: string,
): Record<string, string> | null {
  const to = channels.find((c) => c.id === target);
  if (!to || !channels.some((c) => c.id === dragged)) return null;
  return moveToCategory(channels, dragged, typeof to.categoryId === 'string' ? to.categoryId : null);
}

export interface MemberEntry {
  userId: string;
  name: string;
  hue: number;
  avatar?: string;
}

/** The server's members by name, with the names the snapshot knows. */
export function serverMembers(snap: Snapshot, server: ServerView): MemberEntry[] {
  return (server.memberIds ?? [])
    .filter((id) => typeof id === 'string')
    .map((userId) => {
      const user = snap.users?.[userId] ?? {};
      const name = typeof user.name === 'string' && user.name ? user.name : userId.replace(/^@/, '').split(':')[0];
      const avatar = typeof user.avatar === 'string' ? user.avatar : undefined;
      return { userId, name, hue: Number(user.hue) || 0, avatar };
    })
    .sort((a, b) => a.name.localeCompare(b.name) || a.userId.localeCompare(b.userId));
}

/** The display name of a snapshot text (a plain text or a [ru, en] pair). */
export const serverName = (server: ServerView | null | undefined): string => textOf(server?.name);

// Who a voice channel's row lists: the running call's members with their marks when it is this channel,
// else the ids the channel record names with the marks its call membership gives.
export interface VoiceRowMember {
  userId: string;
  speaking: boolean;
  muted: boolean;
  deafened: boolean;
  camera: boolean;
  live: boolean;
}

const idList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];

export function voiceRowMembers(channel: ChannelView, call: VoiceView | null | undefined): VoiceRowMember[] {
  if (channel.kind !== 'voice') return [];
  if (call && call.channelId === channel.id && Array.isArray(call.members)) {
    const streams = Array.isArray(call.streams) ? call.streams : [];
    const sharing = (userId: string, camera: boolean) =>
      streams.some((s) => s?.owner === userId && (s.source === 'camera') === camera);
    return call.members
      .filter((m) => typeof m?.userId === 'string' && m.userId !== '')
      .map((m) => ({
        userId: m.userId,
        speaking: m.speaking === true,
        muted: m.muted === true,
        deafened: m.deafened === true,
        camera: sharing(m.userId, true),
        live: sharing(m.userId, false),
      }));
  }
  const muted = new Set(idList(channel.voiceMuted));
  const cams = new Set(idList(channel.voiceCams));
  const live = new Set(idList(channel.voiceLive));
  return idList(channel.voice).map((userId) => ({
    userId,
    speaking: false,
    muted: muted.has(userId),
    deafened: false,
    camera: cams.has(userId),
    live: live.has(userId),
  }));
}

