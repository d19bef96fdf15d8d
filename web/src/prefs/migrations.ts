// Voice-settings migrations, each returning a patch for the voice section.
type Voice = Record<string, unknown>;

export const BITRATES = [48, 64, 96, 128, 192] as const;

export function toProcessingV1(voice: Voice | undefined): Voice {
  if (!voice) return {};
  const v = voice.processingVersion;
  if (typeof v === 'number' && v >= 1) return {};
  const patch: Voice = {
    processingVersion: 1,
    echoAuto: true,
    vadEnabled: voice.vadAuto === false && typeof voice.vadThreshold === 'number' && voice.vadThreshold > -100,
  };
  if (voice.noise === 'standard' && voice.echo === true && voice.agc === true && voice.vadAuto === true) {
    Object.assign(patch, { noise: 'off', agc: false, vadEnabled: false });
  }
  return patch;
}

const PRESET_VOICE = { noise: 'standard', agc: true, vadEnabled: true, vadAuto: true, bitrate: 64, echo: true, echoAuto: true };

export function toProcessingV2(voice: Voice | undefined): Voice {
  if (!voice) return {};
  if (voice.processingVersion === 2) return {};
  const patch: Voice = { processingVersion: 2 };
  const base =
    voice.agc === false && voice.vadEnabled === false && voice.echo === true &&
    voice.echoAuto !== false && voice.vadAuto === true && voice.quality === 'standard';
  if (base && voice.noise === 'off') Object.assign(patch, PRESET_VOICE);
  else if (base && voice.noise === 'standard') Object.assign(patch, PRESET_VOICE, { noise: 'ai' });
  return patch;
}

/** Walks the steps from 64 and takes one only when strictly closer, so a tie keeps what came first. */
export function nearestBitrate(value: number): number {
  let best = 64;
  for (const b of BITRATES) if (Math.abs(b - value) < Math.abs(best - value)) best = b;
  return best;
}

export function normaliseBitrate(voice: Voice | undefined): Voice {
  const b = voice?.bitrate;
  if (typeof b === 'number' && Number.isFinite(b)) return { bitrate: nearestBitrate(b) };
  return { bitrate: voice?.quality === 'high' ? 128 : 64 };
}
