// The page's audio decoder: any file the web view can play, resampled to one rate, channels kept.
import type { DecodedClip } from './soundboard';

export async function decodeWithPage(bytes: Uint8Array, rate: number): Promise<DecodedClip> {
  const buffer = await new OfflineAudioContext(1, 1, rate).decodeAudioData(bytes.slice().buffer);
  return { rate: buffer.sampleRate, channels: Array.from({ length: buffer.numberOfChannels }, (_, i) => buffer.getChannelData(i)) };
}
