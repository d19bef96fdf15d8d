// Forwarding from the chat view: the rooms a message may go to and the calls that send it.
import { backend } from '../bridge/backend';
import { serverName } from '../servers/servers';
import type { Snapshot } from '../stores/snapshot';
import type { ChatMessage } from './timeline';

/** The most rooms the picker takes at once. */
export const FORWARD_MAX = 5;

export interface ForwardTarget {
  roomId: string;
  label: string;
}

/** Text channels of every server, then direct messages and groups that have a room. */
export function forwardTargets(snap: Snapshot | null): ForwardTarget[] {
  if (!snap) return [];
  const targets: ForwardTarget[] = [];
  for (const server of snap.servers ?? []) {
    for (const c of snap.channels?.[server.id] ?? []) {
      if (c.kind === 'text') targets.push({ roomId: c.id, label: `${serverName(server)} · #${c.name}` });
    }
  }
  for (const d of snap.dms ?? []) {
    if (!d.roomId) continue;
    const name = snap.users?.[d.userId]?.name;
    targets.push({ roomId: d.roomId, label: typeof name === 'string' && name ? name : d.userId });
  }
  for (const g of snap.groups ?? []) targets.push({ roomId: g.roomId, label: g.name || g.roomId });
  return targets;
}

/**
 * Sends the messages, oldest first, to every target, then the note as an ordinary message to each. A text
 * message goes as the text shown; an attachment goes as it is.
 */
export async function forwardMessages(roomId: string, messages: ChatMessage[], to: string[], note: string): Promise<void> {
  const ordered = [...messages].sort((a, b) => a.ts - b.ts);
  for (const m of ordered) await backend.msgs.forward(roomId, m.id, to, m.file ? null : m.text);
  const text = note.trim();
  if (text) for (const target of to) await backend.send(target, text, {});
}
