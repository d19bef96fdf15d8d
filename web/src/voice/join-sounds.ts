// Join sounds in server voice channels: one's own on entering, another member's when they come in,
// each member's tried at most once a minute and any at most once in 2 s, cut to 3 s.
import type { Snapshot, VoiceView } from '../stores/snapshot';
import { atVolume, DEFAULT_SOUND_VOLUME } from './soundboard';

export const JOIN_SOUND_SAMPLES = 144_000;
export const PER_MEMBER_MS = 60_000;
export const ANY_MS = 2_000;

/** Who should be heard joining between two call records: the user on entering a server channel, else newcomers. */
export function joinersBetween(before: VoiceView | null | undefined, after: VoiceView | null | undefined, me: string): string[] {
  if (!after || !serverChannel(after)) return [];
  const same = !!before && before.serverId === after.serverId && before.channelId === after.channelId;
  if (!same) return [me];
  const had = new Set((before?.members ?? []).map((m) => m.userId));
  return (after.members ?? []).map((m) => m.userId).filter((id) => id !== me && !had.has(id));
}

const serverChannel = (voice: VoiceView) => !!voice.serverId && voice.serverId !== 'dm' && !voice.dm && !voice.group;

export class JoinSoundGate {
  private readonly tried = new Map<string, number>();
  private last = -Infinity;

  /** Records the try when it is allowed. */
  take(userId: string, now: number): boolean {
    if (now - this.last < ANY_MS) return false;
    if (now - (this.tried.get(userId) ?? -Infinity) < PER_MEMBER_MS) return false;
    this.last = now;
    this.tried.set(userId, now);
    return true;
  }
}

export interface JoinSoundDeps {
  now: () => number;
  /** The listener's soundboard volume, 0 to 100. */
  volume: () => number | undefined;
  joinSoundOf: (userId: string) => Promise<string>;
  /** The levelled 48 kHz mono clip of a sound file. */
  loadPcm: (mxc: string) => Promise<Int16Array>;
  playPcm: (samples: Int16Array) => Promise<void>;
}

export function createJoinSounds(deps: JoinSoundDeps) {
  const gate = new JoinSoundGate();
  let previous: VoiceView | null = null;
  let started = false;

  async function play(userId: string): Promise<void> {
    const volume = deps.volume() ?? DEFAULT_SOUND_VOLUME;
    if (!(volume > 0) || !gate.take(userId, deps.now())) return;
    const mxc = await deps.joinSoundOf(userId);
    if (!mxc) return;
    const samples = atVolume(await deps.loadPcm(mxc), volume);
    if (samples) await deps.playPcm(samples.subarray(0, JOIN_SOUND_SAMPLES));
  }

  /** Each new call record: plays whoever joined since the last one; failures stay silent. */
  function onSnapshot(snap: Snapshot | null): void {
    const voice = snap?.voice ?? null;
    // The call the page finds on its first record was entered before it: nobody joins then.
    const joiners = started ? joinersBetween(previous, voice, snap?.me ?? '') : [];
    started = !!snap;
    previous = voice;
    for (const userId of joiners) void play(userId).catch(() => {});
  }

  return { onSnapshot, play };
}
