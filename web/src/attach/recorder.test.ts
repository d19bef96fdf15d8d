import { afterEach, describe, expect, it, vi } from 'vitest';
import { Recorder } from './recorder';

class FakeTrack {
  stopped = false;
  kind: string;
  constructor(kind: string) {
    this.kind = kind;
  }
  stop() {
    this.stopped = true;
  }
  getSettings() {
    return {};
  }
}

function fakeStream() {
  const tracks = [new FakeTrack('audio')];
  return { tracks, getTracks: () => tracks, getAudioTracks: () => tracks, getVideoTracks: () => [] };
}

class FakeRecorder {
  static created: FakeRecorder[] = [];
  static isTypeSupported = (t: string) => t === 'audio/webm;codecs=opus';
  state: 'inactive' | 'recording' | 'paused' = 'inactive';
  mimeType: string;
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  options: Record<string, unknown>;
  constructor(_: unknown, options: Record<string, unknown>) {
    this.options = options;
    this.mimeType = String(options.mimeType);
    FakeRecorder.created.push(this);
  }
  start() {
    this.state = 'recording';
  }
  pause() {
    this.state = 'paused';
  }
  resume() {
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    this.ondataavailable?.({ data: new Blob([new Uint8Array(10)]) });
    this.onstop?.();
  }
}

class FakeAudioContext {
  closed = false;
  createAnalyser() {
    return { fftSize: 0, getFloatTimeDomainData: (a: Float32Array) => a.fill(0.1) };
  }
  createMediaStreamSource() {
    return { connect: () => {} };
  }
  async close() {
    this.closed = true;
  }
}

function install(getUserMedia: () => Promise<unknown>) {
  FakeRecorder.created = [];
  vi.stubGlobal('navigator', { mediaDevices: { getUserMedia } });
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  vi.stubGlobal('AudioContext', FakeAudioContext);
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('Recorder', () => {
  it('records a voice message in the first supported container and releases the microphone', async () => {
    vi.useFakeTimers();
    const stream = fakeStream();
    install(async () => stream);
    const r = new Recorder('audio');
    await r.start(null);
    expect(FakeRecorder.created[0].options).toMatchObject({ mimeType: 'audio/webm;codecs=opus', audioBitsPerSecond: 64_000 });
    vi.advanceTimersByTime(500);
    const done = await r.stop();
    expect(done?.file.name).toBe('Голосовое сообщение.webm');
    expect(done?.file.type).toBe('audio/webm');
    expect(done?.waveform).toHaveLength(64);
    expect(done?.waveform.every((v) => v === 1024)).toBe(true);
    expect(stream.tracks.every((t) => t.stopped)).toBe(true);
  });

  it('says a refusal is one', async () => {
    install(async () => {
      throw Object.assign(new Error('denied'), { name: 'NotAllowedError' });
    });
    await expect(new Recorder('audio').start(null)).rejects.toEqual({ kind: 'refused', mode: 'audio' });
  });

  it('releases devices that open after the recording was already stopped', async () => {
    let open: (s: unknown) => void = () => {};
    const stream = fakeStream();
    install(() => new Promise((resolve) => (open = resolve)));
    const r = new Recorder('audio');
    const started = r.start(null);
    expect(await r.stop()).toBeNull();
    open(stream);
    await started;
    expect(stream.tracks.every((t) => t.stopped)).toBe(true);
    expect(FakeRecorder.created).toEqual([]);
  });
});
