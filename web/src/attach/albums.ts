// Albums in the message list: which messages join the image group of the one before, and how the
// group's tiles span a grid of six columns.
import type { ChatMessage } from '../chat/timeline';
import { attachmentOf, isSpoilerName } from './files';

export const ALBUM_MAX = 10;
export const ALBUM_GAP_MS = 60_000;
/** Images sent before this carry no album id and group by time alone. */
export const ALBUM_IDS_SINCE = Date.UTC(2026, 11, 8);

export function canJoinAlbum(m: ChatMessage): boolean {
  const file = attachmentOf(m);
  if (!file || file.kind !== 'image' || file.sticker) return false;
  if (m.local || m.deleted || m.utd || m.replyTo || m.fwd || m.text) return false;
  return !isSpoilerName(file.name);
}

const albumOf = (m: ChatMessage) => attachmentOf(m)?.album ?? null;

function joins(prev: ChatMessage, m: ChatMessage, size: number, unreadFrom: string | null | undefined): boolean {
  if (prev.author !== m.author || size >= ALBUM_MAX || m.ts - prev.ts > ALBUM_GAP_MS || m.id === unreadFrom) return false;
  const a = albumOf(prev);
  const b = albumOf(m);
  if (a || b) return a === b;
  return prev.ts < ALBUM_IDS_SINCE && m.ts < ALBUM_IDS_SINCE;
}

export interface Albums {
  /** First message id → the group's messages, for groups of two or more. */
  groups: Map<string, ChatMessage[]>;
  /** Messages drawn inside another's group, not on their own. */
  inner: Set<string>;
}

export function groupAlbums(messages: readonly ChatMessage[], unreadFrom?: string | null): Albums {
  const groups = new Map<string, ChatMessage[]>();
  const inner = new Set<string>();
  let group: ChatMessage[] = [];
  const close = () => {
    if (group.length >= 2) {
      groups.set(group[0].id, group);
      for (const m of group.slice(1)) inner.add(m.id);
    }
    group = [];
  };
  for (const m of messages) {
    if (!canJoinAlbum(m)) {
      close();
      continue;
    }
    const prev = group.at(-1);
    if (prev && joins(prev, m, group.length, unreadFrom)) group.push(m);
    else {
      close();
      group = [m];
    }
  }
  close();
  return { groups, inner };
}

/** The columns each of n tiles spans: the first 2 × t span 3, the rest 2. */
export function tileSpans(n: number): number[] {
  const t = n % 3 === 1 ? 2 : n % 3 === 2 ? 1 : 0;
  return Array.from({ length: n }, (_, i) => (i < 2 * t ? 3 : 2));
}
