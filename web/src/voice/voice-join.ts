// What the joining screen makes of the `brelk://voice-phase` events: the phases seen for the channel being
// joined, with the ms each came at.
import type { VoicePhase } from '../bridge/records';
import { tr } from '../lib/lang.svelte';

export interface PhaseSeen {
  phase: string;
  ms: number;
}

const JOIN_PHASES = ['token', 'connect', 'keys', 'audio', 'ready'] as const;

/** A phase that runs longer than this without the next one marks the join as slow. */
export const SLOW_PHASE_MS = 3000;

// Whether an event is about the channel being joined. The event names the room as the back end resolved
// it, the page the channel as it knows it; either may carry more in front than the other, so the shorter
// must end the longer.
export function isJoinRoom(channelId: string, eventRoom: string): boolean {
  const room = channelId.replace(/^(voice:)+/, '');
  return room !== '' && eventRoom !== '' && (eventRoom.endsWith(room) || room.endsWith(eventRoom));
}

// The phase list after one event: only events of the joined channel count; a phase seen again keeps its
// first time.
export function addPhase(seen: readonly PhaseSeen[], channelId: string, event: VoicePhase): PhaseSeen[] {
  if (!isJoinRoom(channelId, event.room) || seen.some((p) => p.phase === event.phase)) return [...seen];
  return [...seen, { phase: event.phase, ms: event.ms }];
}

/** Whether the phase waited on has run too long: only while the join is not ready. */
export const isSlowPhase = (waiting: string | null, elapsedMs: number): boolean => waiting !== null && elapsedMs > SLOW_PHASE_MS;

/** What a phase did, in words; an unknown phase keeps its name. */
export function phaseLabel(phase: string): string {
  switch (phase) {
    case 'token':
      return tr('Доступ к медиасерверу', 'Media server access');
    case 'connect':
      return tr('Соединение', 'Connection');
    case 'keys':
      return tr('Ключи шифрования', 'Encryption keys');
    case 'audio':
      return tr('Микрофон и звук', 'Microphone and sound');
    case 'ready':
      return tr('В канале', 'In the channel');
    default:
      return phase;
  }
}

// The phase a join waits on: the first not yet seen; null once ready.
export function waitingPhase(seen: readonly PhaseSeen[]): string | null {
  return JOIN_PHASES.find((p) => !seen.some((s) => s.phase === p)) ?? null;
}
