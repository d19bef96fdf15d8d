// Playing the server's sounds: one's own clicks (sent to the call, then played here) and those the call
// reports from others, both held to their throttles, each clip fetched, levelled and cached once.
import type { SoundPlayed } from '../bridge/records';
import { errorText } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import type { SoundEntry } from '../servers/assets';
import { serverSounds } from '../servers/assets';
import {
  atVolume, DEFAULT_SOUND_VOLUME, levelledPcm, OWN_SOUNDS, RECEIVED_SOUNDS, SAMPLE_RATE, SoundThrottle, type DecodedClip,
} from './soundboard';

export interface SoundboardDeps {
  soundBytes: (mxc: string) => Promise<Uint8Array>;
  playPcm: (samples: Int16Array) => Promise<void>;
  send: (id: string) => Promise<void>;
  decode: (bytes: Uint8Array, rate: number) => Promise<DecodedClip>;
  now: () => number;
  /** The listener's soundboard volume, 0 to 100. */
  volume: () => number | undefined;
  me: () => string;
  toast: (kind: 'info' | 'error', text: string, opts: { ttl?: number; key?: string }) => void;
}

export const soundboardState = $state({ playing: '' });

/** The sounds of the server whose voice channel the user is in; none outside server calls. */
export function voiceServerSounds(snap: Snapshot | null | undefined): SoundEntry[] {
  const serverId = snap?.voice?.serverId;
  if (!serverId || serverId === 'dm') return [];
  return serverSounds(snap?.servers?.find((s) => s.id === serverId));
}

export function createSoundboard(deps: SoundboardDeps) {
  const own = new SoundThrottle(OWN_SOUNDS);
  const received = new SoundThrottle(RECEIVED_SOUNDS);
  const clips = new Map<string, Int16Array>();
  const volume = () => deps.volume() ?? DEFAULT_SOUND_VOLUME;

  async function loadSoundPcm(sound: SoundEntry): Promise<Int16Array> {
    const cached = clips.get(sound.mxc);
    if (cached) return cached;
    const clip = await deps.decode(await deps.soundBytes(sound.mxc), SAMPLE_RATE);
    const pcm = levelledPcm(clip.channels);
    clips.set(sound.mxc, pcm);
    return pcm;
  }

  async function playSound(sound: SoundEntry, level: number): Promise<void> {
    if (!(level > 0)) return;
    const samples = atVolume(await loadSoundPcm(sound), level);
    if (!samples) return;
    soundboardState.playing = sound.id;
    setTimeout(() => soundboardState.playing === sound.id && (soundboardState.playing = ''), (samples.length / SAMPLE_RATE) * 1000);
    await deps.playPcm(samples);
  }

  /** An own click: refused by the throttle with a hint, else sent to the call and played here. */
  async function sendSound(sound: SoundEntry): Promise<void> {
    const answer = own.take(deps.me(), deps.now());
    if (answer === 'too-soon') {
      deps.toast('info', tr('Не чаще одного звука в 3 секунды', 'One sound every 3 seconds at most'), { ttl: 1800, key: 'sb-cool' });
      return;
    }
    if (answer === 'too-many') {
      deps.toast('info', tr('Не больше 5 звуков за 30 секунд — у остальных они уже не прозвучат', 'At most 5 sounds per 30 seconds — others won’t hear more'), {
        ttl: 2500,
        key: 'sb-cool',
      });
      return;
    }
    try {
      await deps.send(sound.id);
      await playSound(sound, volume());
    } catch (e) {
      deps.toast('error', tr('Звук не проигрался: ', 'Couldn’t play the sound: ') + errorText(e), {});
    }
  }

  /** A sound the call reports: played when it is one of the current server's and its sender is within bounds. */
  async function onSound(event: SoundPlayed, sounds: readonly SoundEntry[]): Promise<void> {
    const sound = sounds.find((s) => s.id === event.id);
    if (!sound || !event.from) return;
    if (received.take(event.from, deps.now()) !== 'ok') return;
    await playSound(sound, volume()).catch(() => {});
  }

  return { sendSound, onSound, playSound, loadSoundPcm };
}

export type Soundboard = ReturnType<typeof createSoundboard>;

/** The page's audio decoder: resamples to the given rate and keeps the channels. */
export async function decodeWithPage(bytes: Uint8Array, rate: number): Promise<DecodedClip> {
  const context = new OfflineAudioContext(1, 1, rate);
  const buffer = await context.decodeAudioData(bytes.slice().buffer);
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, i) => buffer.getChannelData(i));
  return { rate: buffer.sampleRate, channels };
}
