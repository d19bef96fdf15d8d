import { describe, expect, it } from 'vitest';
import {
  bareType, dragOutcome, levelOf, noteCrop, pickContainer, recordingExtension, recordingExtra, recordingName, releaseOutcome, storedMode, tooShort, waveformOf, type Release,
} from './recording';

describe('containers and names', () => {
  it('takes the first supported type', () => {
    expect(pickContainer('audio', (t) => t.startsWith('audio/webm'))).toBe('audio/webm;codecs=opus');
    expect(pickContainer('video', (t) => t === 'video/webm')).toBe('video/webm');
    expect(pickContainer('audio', () => false)).toBeNull();
  });

  it.each([
    ['audio/mp4;codecs=mp4a.40.2', 'audio', 'Голосовое сообщение.m4a'],
    ['audio/ogg;codecs=opus', 'audio', 'Голосовое сообщение.ogg'],
    ['audio/webm;codecs=opus', 'audio', 'Голосовое сообщение.webm'],
    ['video/mp4', 'video', 'Видеосообщение.mp4'],
    ['video/webm;codecs=vp8,opus', 'video', 'Видеосообщение.webm'],
  ] as const)('%s', (type, mode, name) => {
    expect(recordingName(mode, type)).toBe(name);
  });

  it('strips parameters and reads the stored mode', () => {
    expect(bareType('audio/webm;codecs=opus')).toBe('audio/webm');
    expect(recordingExtension('audio/mp4')).toBe('m4a');
    expect([storedMode('video'), storedMode('x'), storedMode(null)]).toEqual(['video', 'audio', 'audio']);
  });
});

describe('levels and waveform', () => {
  it('is the RMS times 4, at most 1', () => {
    expect(levelOf([0.1, -0.1, 0.1, -0.1])).toBeCloseTo(0.4);
    expect(levelOf([1, 1])).toBe(1);
    expect(levelOf([])).toBe(0);
  });

  it('gives 64 peaks scaled to the largest', () => {
    const levels = Array.from({ length: 128 }, (_, i) => (i === 10 ? 0.5 : 0.25));
    const wave = waveformOf(levels);
    expect(wave).toHaveLength(64);
    expect(wave[5]).toBe(1024);
    expect(wave[0]).toBe(512);
  });

  it('keeps quiet recordings quiet and handles fewer levels than points', () => {
    expect(waveformOf([0.01, 0.01])).toEqual(Array(64).fill(205));
    expect(waveformOf([])).toEqual(Array(64).fill(0));
  });

  it('drops recordings under 600 ms and makes the extras', () => {
    expect([tooShort(500), tooShort(600)]).toEqual([true, false]);
    expect(recordingExtra('audio', 1234.4, [1])).toEqual({ voice: { duration: 1234, waveform: [1] } });
    expect(recordingExtra('video', 5000, [])).toEqual({ note: { duration: 5000, w: 640, h: 640 } });
  });
});

describe('the recording gesture', () => {
  const release = (r: Partial<Release>): Release => ({ dx: 0, dy: 0, leftSpeed: 0, upSpeed: 0, mouse: false, insideBox: true, mode: 'audio', ...r });
  it.each([
    ['a still release sends', {}, 'send'],
    ['101 px left cancels', { dx: -101 }, 'cancel'],
    ['a fast flick left cancels', { dx: -30, dy: -5, leftSpeed: 500 }, 'cancel'],
    ['a fast vertical move is no cancel', { dx: -5, dy: -30, leftSpeed: 500 }, 'send'],
    ['61 px up locks', { dy: -61 }, 'lock'],
    ['a fast flick up locks', { dy: -20, upSpeed: 500 }, 'lock'],
    ['a mouse release outside the box cancels voice', { mouse: true, insideBox: false }, 'cancel'],
    ['but sends a video note', { mouse: true, insideBox: false, mode: 'video' }, 'send'],
  ] as const)('%s', (_, r, outcome) => {
    expect(releaseOutcome(release(r))).toBe(outcome);
  });

  it('cancels or locks while held', () => {
    expect([dragOutcome(-151, 0), dragOutcome(0, -111), dragOutcome(-100, -100)]).toEqual(['cancel', 'lock', null]);
  });

  it('cuts the note square from the centre at a zoom', () => {
    expect(noteCrop(1920, 1080, 1)).toEqual({ x: 420, y: 0, side: 1080 });
    expect(noteCrop(1920, 1080, 2)).toEqual({ x: 690, y: 270, side: 540 });
    expect(noteCrop(1920, 1080, 2, 1, -1)).toEqual({ x: 1380, y: 0, side: 540 });
  });
});
