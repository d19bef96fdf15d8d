// Which stream the mini window shows: another participant's screen share of the call, while the page
// shows something other than the call and the user has not closed it.
import type { Snapshot, StreamView } from '../stores/snapshot';

export function miniStream(snap: Snapshot | null, scene: string, closed: readonly string[]): StreamView | null {
  if (!snap?.voice || scene === 'voice' || scene === 'screen' || scene === 'share') return null;
  return (snap.voice.streams ?? []).find((s) => s.source !== 'camera' && s.mine !== true && s.owner !== snap.me && !closed.includes(s.id)) ?? null;
}

/** The stream's title for a window: whose it is and what it shows. */
export function streamTitle(snap: Snapshot | null, stream: StreamView): string {
  const owner = snap?.users?.[stream.owner]?.name || stream.owner;
  const title = typeof stream.title === 'string' ? stream.title : '';
  return title ? `${owner} — ${title}` : owner;
}
