// What a Matrix permalink shows: a server the user has, or a channel of one; nothing otherwise.
import type { ChannelView, ServerView, Snapshot } from '../stores/snapshot';
import type { MatrixTarget } from './links';

export type MatrixCard =
  | { kind: 'server'; server: ServerView; online: number; total: number }
  | { kind: 'channel'; server: ServerView; channel: ChannelView };

const bare = (id: string) => id.replace(/^voice:/, '');

export function matrixCard(snap: Snapshot | null, target: MatrixTarget): MatrixCard | null {
  if (!snap) return null;
  const matches = (room: { id: string; alias?: unknown }) =>
    target.kind === 'room' ? bare(room.id) === target.id : room.alias === target.alias;
  for (const server of snap.servers ?? []) {
    if (matches(server)) {
      const ids = (server.memberIds ?? []).filter((x) => typeof x === 'string');
      const online = ids.filter((id) => snap.users?.[id]?.presence === 'online').length;
      return { kind: 'server', server, online, total: ids.length };
    }
  }
  for (const server of snap.servers ?? []) {
    const channel = (snap.channels?.[server.id] ?? []).find(matches);
    if (channel) return { kind: 'channel', server, channel };
  }
  return null;
}
