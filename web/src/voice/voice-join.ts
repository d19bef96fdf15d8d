// What the joining screen makes of the `brelk://voice-phase` events: the phases seen for the channel being
// joined, with the ms each came at.
import type { VoicePhase } from '../bridge/records';
import { tr } from '../lib/lang.svelte';

export interface PhaseSeen {
  phase: string;
  ms: number;
}

const JOIN_PHASES = ['token', 'connect', 'keys', 'audio', 'ready'] as const;

// The phase list after one event: only events whose room ends with the joined id (without "voice:")
// count; a phase seen again keeps its first time.
export function addPhase(seen: readonly PhaseSeen[], channelId: string, event: VoicePhase): PhaseSeen[] {
  const room = channelId.replace(/^(voice:)+/, '');
  if (!room || !event.room.endsWith(room) || seen.some((p) => p.phase === event.phase)) return [...seen];
  return [...seen, { phase: event.phase, ms: event.ms }];
}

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
