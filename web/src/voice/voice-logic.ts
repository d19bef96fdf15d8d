// The voice settings' shared rules: noise modes, voice profiles, the bitrate texts, the level meter's
// bars and the headphones guess. Pure functions, so the views stay thin.
import type { AudioDeviceEntry, MicMeter } from '../bridge/records';
import type { Text } from '../lib/lang.svelte';
import { nearestBitrate } from '../prefs/migrations';

export interface NoiseModeEntry {
  value: string;
  label: Text;
  description: Text;
  cpu: Text;
}

export const NOISE_MODES: NoiseModeEntry[] = [
  {
    value: 'standard',
    label: ['Стандартный', 'Standard'],
    description: ['RNNoise с мягким выравниванием громкости. Сохраняет чёткость чистого голоса.', 'RNNoise with gentle leveling. Preserves clean speech and upper voice detail.'],
    cpu: ['Средняя нагрузка на ЦП', 'Medium CPU use'],
  },
  {
    value: 'classic',
    label: ['Классический', 'Classic'],
    description: ['Прежний стандартный режим Brelk: мягко приглушает фон.', 'The former Brelk standard: gently reduces background noise.'],
    cpu: ['Низкая нагрузка на ЦП', 'Low CPU use'],
  },
  {
    value: 'light',
    label: ['Лёгкий', 'Light'],
    description: ['RNNoise: убирает обычный домашний шум, подходит для слабого компьютера.', 'RNNoise: reduces everyday room noise, suitable for slower computers.'],
    cpu: ['Низкая нагрузка на ЦП', 'Low CPU use'],
  },
  {
    value: 'balanced',
    label: ['Сбалансированный', 'Balanced'],
    description: ['NSNet2: сильнее убирает шум дома и на улице.', 'NSNet2: stronger suppression of noise at home and outdoors.'],
    cpu: ['Средняя нагрузка на ЦП', 'Medium CPU use'],
  },
  {
    value: 'ai',
    label: ['Сильный ИИ', 'Strong AI'],
    description: ['DPDFNet2: для сложного шума. Может немного изменить тембр.', 'DPDFNet2: for difficult noise. May slightly change your voice tone.'],
    cpu: ['Высокая нагрузка на ЦП', 'High CPU use'],
  },
];

export function noiseLabel(mode: string): Text {
  const entry = NOISE_MODES.find((m) => m.value === mode);
  if (entry) return entry.label;
  return mode === 'strong' ? ['Прежний ИИ', 'Previous AI'] : ['Выкл.', 'Off'];
}

const FALLBACKS = ['webrtc-slow', 'webrtc-failed', 'rnnoise-slow', 'rnnoise-failed'];
export const isFallback = (denoise: unknown): boolean => typeof denoise === 'string' && FALLBACKS.includes(denoise);

export type ProfileId = 'voice' | 'noise' | 'raw' | 'music';
export interface VoiceProfile {
  id: ProfileId;
  label: Text;
}

export const VOICE_PROFILES: VoiceProfile[] = [
  { id: 'voice', label: ['Обычный голос', 'Normal voice'] },
  { id: 'noise', label: ['Сильный шумодав', 'Strong suppression'] },
  { id: 'raw', label: ['Без обработки', 'Unprocessed'] },
  { id: 'music', label: ['Музыка', 'Music'] },
];

interface VoicePrefs {
  noise: string;
  agc: boolean;
  vadEnabled: boolean;
  echo: boolean;
  bitrate: number;
}

/** The preference patch of a profile at the current bitrate. */
export function profilePatch(profile: ProfileId, bitrate: number): Record<string, unknown> {
  const r = nearestBitrate(bitrate);
  const processed = profile === 'voice' || profile === 'noise';
  const noise = profile === 'voice' ? 'standard' : profile === 'noise' ? 'ai' : 'off';
  const rate = profile === 'music' ? (r >= 128 ? r : 128) : r >= 128 ? 64 : r;
  return { noise, agc: processed, vadEnabled: processed, echo: processed, vadAuto: true, echoAuto: true, bitrate: rate };
}

/** The profile the preferences match, if any. */
export function detectProfile(v: VoicePrefs): ProfileId | null {
  if (!v.agc && !v.vadEnabled && !v.echo && v.noise === 'off') return v.bitrate >= 128 ? 'music' : 'raw';
  if (v.agc && v.vadEnabled) {
    if (v.noise === 'standard') return 'voice';
    if (v.noise === 'ai') return 'noise';
  }
  return null;
}

/** "Opus 64 kbps — regular speech; about 29 MB of data per hour…" in the page's language. */
export function bitrateText(b: number, en: boolean): string {
  const word =
    b >= 128
      ? en ? 'for music and singing' : 'для музыки и пения'
      : b > 64
        ? en ? 'more voice detail' : 'больше деталей голоса'
        : b < 64
          ? en ? 'saves data' : 'экономия трафика'
          : en ? 'regular speech' : 'обычная речь';
  const t = Math.round(b * 0.45);
  return en
    ? `Opus ${b} kbps — ${word}; about ${t} MB of data per hour. Applies during a call.`
    : `Opus ${b} кбит/с — ${word}; около ${t} МБ трафика в час. В звонке меняется сразу.`;
}

/** A `brelk://mic-level` event. */
export type MicLevel = MicMeter;

/** What a view shows until the first level event arrives. */
export const restingLevel = (threshold: number): MicLevel => ({ db: -100, peakDb: -100, threshold, open: false, speech: 0 });

/** Meter position of a level in percent: -80 dB at 0, 0 dB at 100. */
export const meterPosition = (db: number): number => Math.min(100, Math.max(0, ((db + 80) / 80) * 100));

export interface Bar {
  lit: boolean;
  above: boolean;
  peak: boolean;
}

export function meterBars(n: number, active: boolean, db: number, peakDb: number, threshold: number): Bar[] {
  const a = meterPosition(db);
  const t = meterPosition(threshold);
  const peak = Math.floor((meterPosition(peakDb) / 100) * n);
  return Array.from({ length: n }, (_, i) => {
    const at = (i / n) * 100;
    return { lit: active && at < a, above: at >= t, peak: active && i === peak };
  });
}

export type DeviceEntry = AudioDeviceEntry;

const HEADPHONE_KINDS = ['headphones', 'headset', 'earpiece', 'handset'];
const HEADPHONE_WORDS = ['наушник', 'гарнитур', 'airpods', 'buds', 'earphone', 'wh-1000', 'arctis', 'hyperx cloud', 'kraken'];

/** Whether the chosen output (or the default one) is worn on the head. */
export function guessHeadphones(outputs: DeviceEntry[], chosen: string): boolean {
  const device = outputs.find((d) => d.id === chosen) ?? outputs.find((d) => d.default);
  if (!device) return false;
  if (HEADPHONE_KINDS.includes(device.kind)) return true;
  const name = device.name.toLowerCase();
  return /head(phone|set)/.test(name) || HEADPHONE_WORDS.some((w) => name.includes(w));
}

/** Seconds left of a recording of `total` seconds at `progress` (0..1). */
export const secondsLeft = (total: number, progress: number): number => Math.max(1, Math.ceil(total * (1 - progress)));

/** A dB number for texts, negatives with the minus sign. */
export const dbText = (db: number): string => {
  const r = Math.round(db);
  return r < 0 ? `\u2212${-r}` : `${r}`;
};

/** The bitrates the voice-quality picker offers, in kbit/s. */
export const QUALITY_BITRATES = [64, 96, 128, 192];

/** The picker's header: "Voice quality 96 kbps · good". */
export function qualityHeader(b: number, en: boolean): string {
  const word =
    b >= 192
      ? en ? 'studio: music and singing' : 'студийный: музыка и пение'
      : b >= 128
        ? en ? 'clear, full timbre' : 'чистый, с тембром'
        : b >= 96
          ? en ? 'good' : 'хороший'
          : en ? 'standard' : 'обычный';
  return en ? `Voice quality ${b} kbps · ${word}` : `Качество голоса ${b} кбит/с · ${word}`;
}

export interface DeviceChoice {
  id: string;
  name: Text | string;
  icon: 'mic' | 'speaker' | 'headphones' | null;
  checked: boolean;
}

/** The device popover's list: the system default first, then the devices of the kind. */
export function deviceChoices(kind: 'input' | 'output', devices: DeviceEntry[], chosen: string): DeviceChoice[] {
  return [
    { id: '', name: ['Как в системе', 'System default'], icon: null, checked: chosen === '' },
    ...devices.map((d) => ({
      id: d.id,
      name: d.name,
      icon: kind === 'input' ? ('mic' as const) : d.kind === 'speaker' ? ('speaker' as const) : ('headphones' as const),
      checked: d.id === chosen,
    })),
  ];
}

/** What the noise popover says of the current mode: its description, or its label when it has none. */
export function noiseDescription(mode: string): Text {
  return NOISE_MODES.find((m) => m.value === mode)?.description ?? noiseLabel(mode);
}
