// The voice player's rules without the page: speed steps, the heard list, which message plays next,
// the waveform bars and the time shown.
import type { ChatMessage } from '../chat/timeline';
import { attachmentOf, viewOf } from './files';

export const RATES = [1, 1.5, 2] as const;
export const HEARD_MAX = 500;

export function nextRate(rate: number): number {
  const i = RATES.indexOf(rate as (typeof RATES)[number]);
  return RATES[(i + 1) % RATES.length];
}

/** A stored speed, 1 unless it is one of the steps. */
export function storedRate(text: string | null): number {
  const n = Number(text);
  return RATES.includes(n as (typeof RATES)[number]) ? n : 1;
}

/** The heard list with `id` added as the newest, the oldest dropped past 500. */
export function markHeard(heard: readonly string[], id: string): string[] {
  return [...heard.filter((h) => h !== id), id].slice(-HEARD_MAX);
}

const playable = (m: ChatMessage) => {
  const f = attachmentOf(m);
  const view = f ? viewOf(f) : null;
  return !m.local && !m.deleted && !m.utd && (view === 'voice' || view === 'audio');
};

/** Someone else's voice message never played. */
export function unheard(m: ChatMessage, me: string, heard: readonly string[]): boolean {
  return m.author !== me && attachmentOf(m)?.voice === true && !heard.includes(m.id);
}

/** The message that plays by itself after `endedId`: the next unplayed voice or audio message of another author. */
export function nextToPlay(messages: readonly ChatMessage[], endedId: string, me: string, heard: readonly string[]): ChatMessage | null {
  const at = messages.findIndex((m) => m.id === endedId);
  if (at < 0) return null;
  return messages.slice(at + 1).find((m) => playable(m) && m.author !== me && !heard.includes(m.id)) ?? null;
}

export const barCount = (width: number): number => Math.max(12, Math.min(64, Math.floor(width / 5)));

/** Bar heights from 0.08 to 1; a message without a waveform gets a fixed pattern. */
export function waveBars(waveform: readonly number[] | null, bars: number): number[] {
  return Array.from({ length: bars }, (_, i) => {
    if (!waveform || waveform.length === 0) return 0.25 + 0.2 * Math.abs(Math.sin(1.7 * i));
    const v = waveform[Math.floor((i * waveform.length) / bars)] ?? 0;
    return Math.max(0.08, Math.min(1, v / 1024));
  });
}

/** The seek target for a fraction of the length: never later than 0.05 s before the end. */
export const seekTarget = (fraction: number, length: number): number =>
  Math.max(0, Math.min(Math.max(0, length - 0.05), fraction * length));

/** Minutes and seconds: "1:05". */
export function clock(seconds: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
