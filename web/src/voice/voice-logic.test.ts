import { describe, expect, it } from 'vitest';
import {
  QUALITY_BITRATES,
  bitrateText,
  dbText,
  detectProfile,
  deviceChoices,
  guessHeadphones,
  isFallback,
  meterBars,
  noiseDescription,
  noiseLabel,
  profilePatch,
  qualityHeader,
  secondsLeft,
} from './voice-logic';

const base = { noise: 'standard', agc: true, vadEnabled: true, echo: true, bitrate: 64 };

describe('voice profiles', () => {
  it.each([
    [{ ...base }, 'voice'],
    [{ ...base, noise: 'ai', echo: false }, 'noise'],
    [{ noise: 'off', agc: false, vadEnabled: false, echo: false, bitrate: 64 }, 'raw'],
    [{ noise: 'off', agc: false, vadEnabled: false, echo: false, bitrate: 128 }, 'music'],
    [{ ...base, noise: 'light' }, null],
    [{ ...base, agc: false }, null],
  ])('%o is detected as %s', (prefs, expected) => {
    expect(detectProfile(prefs)).toBe(expected);
  });

  it('music raises the bitrate to 128, the voice profile brings 128 back to 64', () => {
    expect(profilePatch('music', 64).bitrate).toBe(128);
    expect(profilePatch('music', 192).bitrate).toBe(192);
    expect(profilePatch('voice', 128).bitrate).toBe(64);
    expect(profilePatch('raw', 96).bitrate).toBe(96);
    expect(profilePatch('noise', 64)).toEqual({ noise: 'ai', agc: true, vadEnabled: true, echo: true, vadAuto: true, echoAuto: true, bitrate: 64 });
  });

  it('a profile applied is the profile detected', () => {
    for (const id of ['voice', 'noise', 'raw', 'music'] as const) {
      const patch = profilePatch(id, 64) as typeof base;
      expect(detectProfile(patch)).toBe(id);
    }
  });
});

describe('texts', () => {
  it('names modes outside the list', () => {
    expect(noiseLabel('strong')).toEqual(['Прежний ИИ', 'Previous AI']);
    expect(noiseLabel('off')).toEqual(['Выкл.', 'Off']);
    expect(noiseLabel('classic')).toEqual(['Классический', 'Classic']);
  });
  it('says what a bitrate is for', () => {
    expect(bitrateText(64, true)).toBe('Opus 64 kbps — regular speech; about 29 MB of data per hour. Applies during a call.');
    expect(bitrateText(48, false)).toContain('экономия трафика; около 22 МБ');
    expect(bitrateText(96, true)).toContain('more voice detail');
    expect(bitrateText(128, true)).toContain('for music and singing');
  });
  it('knows the fallback states', () => {
    expect(isFallback('webrtc-slow')).toBe(true);
    expect(isFallback('rnnoise-failed')).toBe(true);
    expect(isFallback('loading')).toBe(false);
    expect(isFallback(undefined)).toBe(false);
  });
  it('writes negative decibels with the minus sign and counts seconds down', () => {
    expect(dbText(-41.6)).toBe('\u221242');
    expect(dbText(0)).toBe('0');
    expect(secondsLeft(5, 0)).toBe(5);
    expect(secondsLeft(5, 0.5)).toBe(3);
    expect(secondsLeft(5, 1)).toBe(1);
  });
});

describe('level meter', () => {
  it('-40 dB lights the lower half, -90 dB nothing', () => {
    expect(meterBars(48, true, -40, -40, -50).filter((b) => b.lit)).toHaveLength(24);
    expect(meterBars(48, true, -90, -90, -50).filter((b) => b.lit)).toHaveLength(0);
    expect(meterBars(48, false, -10, -10, -50).filter((b) => b.lit)).toHaveLength(0);
  });
  it('marks bars above the threshold and the peak bar', () => {
    const bars = meterBars(10, true, -20, -8, -40);
    expect(bars.findIndex((b) => b.above)).toBe(5);
    expect(bars.findIndex((b) => b.peak)).toBe(9);
  });
});

describe('headphones guess', () => {
  const device = (id: string, name: string, kind = 'speaker', isDefault = false) => ({ id, name, kind, default: isDefault });
  it('looks at the chosen output, else the default one', () => {
    const outputs = [device('a', 'Speakers', 'speaker', true), device('b', 'WH-1000XM4'), device('c', 'USB Headset', 'unknown')];
    expect(guessHeadphones(outputs, 'b')).toBe(true);
    expect(guessHeadphones(outputs, 'c')).toBe(true);
    expect(guessHeadphones(outputs, '')).toBe(false);
    expect(guessHeadphones(outputs, 'gone')).toBe(false);
    expect(guessHeadphones([device('h', 'Built-in', 'handset', true)], '')).toBe(true);
  });
});

describe('popovers', () => {
  it('names each picker bitrate with its word', () => {
    expect(QUALITY_BITRATES).toEqual([64, 96, 128, 192]);
    expect(QUALITY_BITRATES.map((b) => qualityHeader(b, true))).toEqual([
      'Voice quality 64 kbps · standard',
      'Voice quality 96 kbps · good',
      'Voice quality 128 kbps · clear, full timbre',
      'Voice quality 192 kbps · studio: music and singing',
    ]);
    expect(qualityHeader(48, false)).toBe('Качество голоса 48 кбит/с · обычный');
  });

  it('lists the system default first and marks the chosen device', () => {
    const outputs = [
      { id: 'a', name: 'Speakers', default: true, kind: 'speaker' },
      { id: 'b', name: 'Headset', default: false, kind: 'headset' },
    ];
    expect(deviceChoices('output', outputs, '')).toEqual([
      { id: '', name: ['Как в системе', 'System default'], icon: null, checked: true },
      { id: 'a', name: 'Speakers', icon: 'speaker', checked: false },
      { id: 'b', name: 'Headset', icon: 'headphones', checked: false },
    ]);
    expect(deviceChoices('input', outputs, 'b').map((c) => [c.icon, c.checked])).toEqual([
      [null, false],
      ['mic', false],
      ['mic', true],
    ]);
  });

  it('describes the current noise mode, or names one outside the list', () => {
    expect(noiseDescription('classic')[1]).toBe('The former Brelk standard: gently reduces background noise.');
    expect(noiseDescription('strong')).toEqual(['Прежний ИИ', 'Previous AI']);
    expect(noiseDescription('off')).toEqual(['Выкл.', 'Off']);
  });
});
