// The soundboard's arithmetic: how often one member's sounds may play, how a clip is levelled and
// scaled before it is played, and how the add form renders the chosen part of a file.

export const SAMPLE_RATE = 48_000;
export const MAX_CLIP_SAMPLES = 240_000;
export const WAV_RATE = 44_100;
export const DEFAULT_SOUND_VOLUME = 70;

export interface ThrottleRule {
  gapMs: number;
  burst: number;
  windowMs: number;
}

export const OWN_SOUNDS: ThrottleRule = { gapMs: 3000, burst: 5, windowMs: 30_000 };
export const RECEIVED_SOUNDS: ThrottleRule = { gapMs: 2500, burst: 5, windowMs: 30_000 };

export type ThrottleAnswer = 'ok' | 'too-soon' | 'too-many';

/** Per member: the time of the last accepted sound and those of the window. */
export class SoundThrottle {
  private readonly accepted = new Map<string, number[]>();

  constructor(private readonly rule: ThrottleRule) {}

  /** Records the sound when it may play. */
  take(key: string, now: number): ThrottleAnswer {
    const times = (this.accepted.get(key) ?? []).filter((t) => now - t < this.rule.windowMs);
    const last = times.at(-1);
    let answer: ThrottleAnswer = 'ok';
    if (last !== undefined && now - last < this.rule.gapMs) answer = 'too-soon';
    else if (times.length >= this.rule.burst) answer = 'too-many';
    else times.push(now);
    this.accepted.set(key, times);
    return answer;
  }
}

const RMS_TARGET = 0.1;
const PEAK_TARGET = 10 ** (-3 / 20);

/** A gain that only lowers: the loudest 0.4 s at RMS 0.1 at most and the peak at -3 dBFS at most. */
export function soundGain(samples: Float32Array, rate: number = SAMPLE_RATE): number {
  const n = Math.max(1, Math.round(rate * 0.4));
  let sum = 0;
  let loudest = 0;
  let peak = 0;
  for (let i = 0; i < samples.length; i++) {
    const x = samples[i];
    sum += x * x;
    if (i >= n) sum -= samples[i - n] * samples[i - n];
    peak = Math.max(peak, Math.abs(x));
    const full = i >= n - 1;
    if (full || i === samples.length - 1) loudest = Math.max(loudest, Math.sqrt(Math.max(0, sum) / Math.min(n, i + 1)));
  }
  let gain = 1;
  if (loudest > 0) gain = Math.min(gain, RMS_TARGET / loudest);
  if (peak > 0) gain = Math.min(gain, PEAK_TARGET / peak);
  return gain;
}

/** Mono 16-bit samples of a decoded clip: channels averaged, at most 5 s, levelled by `soundGain`. */
export function levelledPcm(channels: readonly Float32Array[]): Int16Array {
  const length = Math.min(MAX_CLIP_SAMPLES, ...channels.map((c) => c.length));
  const mono = new Float32Array(channels.length ? length : 0);
  for (const channel of channels) for (let i = 0; i < mono.length; i++) mono[i] += channel[i] / channels.length;
  const gain = soundGain(mono);
  const out = new Int16Array(mono.length);
  for (let i = 0; i < mono.length; i++) out[i] = clamp16(Math.round(mono[i] * gain * 32767));
  return out;
}

const clamp16 = (v: number) => Math.max(-32768, Math.min(32767, v));

/** The clip at the listener's volume, cut to 5 s; null when nothing is to be played. */
export function atVolume(clip: Int16Array, volume: number): Int16Array | null {
  if (!(volume > 0)) return null;
  const cut = clip.subarray(0, MAX_CLIP_SAMPLES);
  const f = Math.min(1, volume / 100);
  if (f >= 0.999) return cut;
  return cut.map((x) => Math.round(x * f));
}

export interface DecodedClip {
  rate: number;
  channels: readonly Float32Array[];
}

/** The part from `start` to `end` seconds as a 44.1 kHz mono 16-bit WAV file, faded at both ends. */
export function encodeWav(clip: DecodedClip, start: number, end: number, gain: number): Uint8Array {
  const a = Math.max(1, Math.round((end - start) * WAV_RATE));
  const step = clip.rate / WAV_RATE;
  const fade = Math.min(529, Math.floor(a / 4));
  const bytes = new Uint8Array(44 + 2 * a);
  const view = new DataView(bytes.buffer);
  const ascii = (at: number, s: string) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + 2 * a, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, WAV_RATE, true);
  view.setUint32(28, WAV_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, 'data');
  view.setUint32(40, 2 * a, true);
  const at = (channel: Float32Array, i: number) => (i < 0 ? 0 : channel[Math.min(i, channel.length - 1)] ?? 0);
  for (let n = 0; n < a; n++) {
    const pos = start * clip.rate + n * step;
    const i = Math.floor(pos);
    const t = pos - i;
    let value = 0;
    for (const channel of clip.channels) value += at(channel, i) * (1 - t) + at(channel, i + 1) * t;
    value = (clip.channels.length ? value / clip.channels.length : 0) * gain;
    if (fade > 0 && n < fade) value *= n / fade;
    else if (fade > 0 && n > a - fade) value *= (a - n) / fade;
    view.setInt16(44 + 2 * n, clamp16(Math.round(value * 32767)), true);
  }
  return bytes;
}

/** The volume for everyone that brings the chosen part near -20 dBFS: 10 to 100. */
export function suggestSoundVolume(clip: DecodedClip, start: number, end: number): number {
  const channel = clip.channels[0] ?? new Float32Array(0);
  const from = Math.max(0, Math.floor(start * clip.rate));
  const to = Math.min(channel.length, Math.floor(end * clip.rate));
  let sum = 0;
  let count = 0;
  for (let i = from; i < to; i += 2) {
    sum += channel[i] * channel[i];
    count++;
  }
  const d = 10 * Math.log10(Math.max(1e-9, count ? sum / count : 0));
  return Math.max(10, Math.min(100, Math.round(100 * 10 ** ((-20 - d) / 20))));
}

export const SOUND_FILE_MAX = 1_048_576;
export const SOUND_INPUT_MAX = 41_943_040;
export const SOUND_LENGTH_MAX_S = 5.05;
export const WINDOW_MIN_S = 0.3;
export const WINDOW_MAX_S = 5;

export interface AddChoice {
  decoded: boolean;
  volume: number;
  start: number;
  end: number;
  duration: number;
  size: number;
}

/** Whether the add form renders the chosen part into a new file instead of uploading the file itself. */
export const needsReencode = (c: AddChoice): boolean =>
  (c.decoded && c.volume !== 100) ||
  c.start > 0.01 ||
  c.end < c.duration - 0.01 ||
  c.duration > SOUND_LENGTH_MAX_S ||
  c.size > SOUND_FILE_MAX;

/** The column heights of the trimmer's waveform: the loudest of every fourth sample per slice, scaled
 * to the loudest column. */
export function waveform(channel: Float32Array, columns: number): number[] {
  const per = channel.length / columns;
  const out: number[] = [];
  for (let c = 0; c < columns; c++) {
    let peak = 0;
    for (let i = Math.floor(c * per); i < Math.floor((c + 1) * per); i += 4) peak = Math.max(peak, Math.abs(channel[i]));
    out.push(peak);
  }
  const top = Math.max(...out, 0);
  return out.map((v) => Math.max(0.01, top > 0 ? v / top : 0));
}
