// The back end's snapshot, typed as the back end declares it (../bridge/records.ts).
import type { Snapshot, SnapshotUpdate, VoiceView } from '../bridge/records';
import { keepUnchanged } from './keep-unchanged';

export type {
  CallSummary,
  CallView,
  ChannelKind,
  ChannelView,
  DmView,
  FileView,
  FriendEntry,
  FriendsView,
  GroupView,
  IncomingRequest,
  MessageView,
  NotifyRuleView,
  NotifyView,
  OutgoingRequest,
  PendingInvite,
  ReactionView,
  ReplyView,
  ServerView,
  Snapshot,
  SnapshotUpdate,
  StreamView,
  SyncStatus,
  UserView,
  VoiceMemberView,
  VoiceView,
} from '../bridge/records';

/**
 * True when `incoming` was built before the record the page holds. An update and a command's answer
 * travel apart, so an older whole record can arrive after a newer one; it must not undo it.
 */
export function isOlderRecord(current: Snapshot | null, incoming: SnapshotUpdate): boolean {
  return typeof incoming.rev === 'number' && typeof current?.rev === 'number' && incoming.rev <= current.rev;
}

/**
 * A push's lists and maps given in part (`changedParts`): for each of their keys, the entries that
 * changed, by the list's index or the map's key. The back end gives them so only where every record the
 * page may hold has that list as long, or that map with the same keys.
 */
type ChangedParts = Record<string, Record<string, unknown>>;
type PushedUpdate = SnapshotUpdate & { changedParts?: ChangedParts };

function withParts(held: unknown, parts: Record<string, unknown>): unknown {
  if (!Array.isArray(held)) return { ...(held as Record<string, unknown>), ...parts };
  const list = held.slice();
  for (const [index, entry] of Object.entries(parts)) list[Number(index)] = entry;
  return list;
}

/**
 * Merges one `brelk://update` payload into the page's copy: every top-level key of the payload
 * replaces the key of the same name, keys the payload lacks are kept, and the entries given in part
 * replace their own in what the page then has. A record older than the copy is dropped; among payloads
 * without a revision, whichever comes last wins. Every part equal to the copy's stays the copy's object
 * (see keepUnchanged), so the page redraws only what changed.
 */
export function mergeSnapshot(current: Snapshot, payload: SnapshotUpdate): Snapshot {
  if (isOlderRecord(current, payload)) return current;
  const { changedParts, ...whole } = payload as PushedUpdate;
  const merged = { ...current, ...whole };
  for (const [key, parts] of Object.entries(changedParts ?? {})) {
    const value = withParts(Reflect.get(merged, key), parts);
    Reflect.defineProperty(merged, key, { value, writable: true, enumerable: true, configurable: true });
  }
  return keepUnchanged(current, merged);
}

export const screenStreams = (voice: VoiceView | null | undefined): number =>
  (voice?.streams ?? []).filter((s) => s.source !== 'camera').length;
