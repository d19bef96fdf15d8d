// The browser side of voice messages and video notes: devices, the recorder, the level meter and the
// video note's square canvas. A recording that fails or is cancelled releases every device.
import {
  approach, AUDIO_BITS, bareType, CHUNK_MS, LEVEL_EVERY_MS, levelOf, limitOf, NOTE_SIDE, noteCrop, pickContainer, recordingName,
  VIDEO_BITS, waveformOf, type RecMode,
} from './recording';

export interface Recording {
  file: File;
  durationMs: number;
  waveform: number[];
}

export type RecorderFailure = { kind: 'refused'; mode: RecMode } | { kind: 'failed'; message: string };

export const canRecord = (): boolean =>
  typeof navigator !== 'undefined' && !!navigator.mediaDevices?.getUserMedia && typeof MediaRecorder !== 'undefined';

async function openDevices(mode: RecMode, cameraId: string | null): Promise<MediaStream> {
  if (mode === 'audio') {
    return navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true } });
  }
  const audio = { echoCancellation: true, noiseSuppression: true };
  const video = (id: string | null): MediaTrackConstraints => ({
    ...(id ? { deviceId: { exact: id } } : { facingMode: 'user' }),
    width: { ideal: 1920 },
    height: { ideal: 1080 },
    frameRate: { max: 30 },
  });
  try {
    return await navigator.mediaDevices.getUserMedia({ audio, video: video(cameraId) });
  } catch (error) {
    if (!cameraId || (error as DOMException)?.name === 'NotAllowedError') throw error;
    return navigator.mediaDevices.getUserMedia({ audio, video: video(null) });
  }
}

export class Recorder {
  readonly mode: RecMode;
  zoomTarget = 1;
  private stream: MediaStream | null = null;
  private recorder: MediaRecorder | null = null;
  private chunks: Blob[] = [];
  private levels: number[] = [];
  private timers: ReturnType<typeof setInterval>[] = [];
  private audioContext: AudioContext | null = null;
  private startedAt = 0;
  private recordedMs = 0;
  private frame = 0;
  private finished: ((r: Recording | null) => void) | null = null;
  /** Stopped or cancelled, possibly before the devices opened: whatever opens later is released. */
  private closed = false;
  onLevel: (level: number) => void = () => {};
  onLimit: () => void = () => {};
  /** The camera picture for a preview (video notes). */
  canvas: HTMLCanvasElement | null = null;
  private video: HTMLVideoElement | null = null;
  private mirrored = true;

  constructor(mode: RecMode) {
    this.mode = mode;
  }

  /** Opens the devices and starts recording; fails with a refusal or a message. */
  async start(cameraId: string | null): Promise<void> {
    let stream: MediaStream;
    try {
      stream = await openDevices(this.mode, cameraId);
    } catch (error) {
      const name = (error as DOMException)?.name;
      throw (name === 'NotAllowedError' || name === 'SecurityError'
        ? { kind: 'refused', mode: this.mode }
        : { kind: 'failed', message: (error as Error)?.message ?? String(error) }) satisfies RecorderFailure;
    }
    if (this.closed) {
      for (const track of stream.getTracks()) track.stop();
      return;
    }
    this.stream = stream;
    try {
      const type = pickContainer(this.mode, (t) => MediaRecorder.isTypeSupported(t));
      if (!type) throw new Error('no container');
      this.meter(stream);
      const recorded = this.mode === 'video' ? this.noteStream(stream) : stream;
      const recorder = new MediaRecorder(recorded, { mimeType: type, audioBitsPerSecond: AUDIO_BITS, ...(this.mode === 'video' ? { videoBitsPerSecond: VIDEO_BITS } : {}) });
      recorder.ondataavailable = (e) => e.data.size && this.chunks.push(e.data);
      recorder.onstop = () => this.finish(type);
      recorder.start(CHUNK_MS);
      this.recorder = recorder;
      this.startedAt = performance.now();
      this.timers.push(setInterval(() => this.elapsed() >= limitOf(this.mode) && this.onLimit(), 250));
    } catch (error) {
      this.release();
      throw { kind: 'failed', message: (error as Error)?.message ?? String(error) } satisfies RecorderFailure;
    }
  }

  /** Recorded time without pauses. */
  elapsed(): number {
    const running = this.recorder?.state === 'recording' ? performance.now() - this.startedAt : 0;
    return this.recordedMs + running;
  }

  pause(): void {
    if (this.recorder?.state !== 'recording') return;
    this.recordedMs += performance.now() - this.startedAt;
    this.recorder.pause();
  }

  resume(): void {
    if (this.recorder?.state !== 'paused') return;
    this.startedAt = performance.now();
    this.recorder.resume();
  }

  get paused(): boolean {
    return this.recorder?.state === 'paused';
  }

  /** What was recorded so far, to listen to while paused. */
  soFar(): Blob {
    return new Blob(this.chunks, { type: this.recorder?.mimeType });
  }

  /** Ends the recording and answers it, or null when nothing was recorded. */
  stop(): Promise<Recording | null> {
    this.closed = true;
    this.pause();
    return new Promise((done) => {
      if (!this.recorder || this.recorder.state === 'inactive') {
        this.release();
        return done(null);
      }
      this.finished = done;
      this.recorder.stop();
    });
  }

  cancel(): void {
    this.closed = true;
    this.finished = null;
    if (this.recorder && this.recorder.state !== 'inactive') this.recorder.stop();
    this.release();
  }

  private finish(type: string) {
    const done = this.finished;
    this.finished = null;
    this.release();
    if (!done) return;
    const bare = bareType(this.recorder?.mimeType || type);
    const file = new File(this.chunks, recordingName(this.mode, bare), { type: bare });
    done({ file, durationMs: this.recordedMs, waveform: waveformOf(this.levels) });
  }

  private meter(stream: MediaStream) {
    const context = new AudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = 1024;
    context.createMediaStreamSource(stream).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    this.audioContext = context;
    this.timers.push(
      setInterval(() => {
        if (this.recorder?.state !== 'recording') return;
        analyser.getFloatTimeDomainData(samples);
        const level = levelOf(samples);
        this.levels.push(level);
        this.onLevel(level);
      }, LEVEL_EVERY_MS),
    );
  }

  private noteStream(stream: MediaStream): MediaStream {
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.srcObject = new MediaStream(stream.getVideoTracks());
    void video.play();
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = NOTE_SIDE;
    const ctx = canvas.getContext('2d')!;
    this.video = video;
    this.mirrored = stream.getVideoTracks()[0]?.getSettings().facingMode !== 'environment';
    let zoom = 1;
    const draw = () => {
      zoom = approach(zoom, this.zoomTarget, 0.3);
      if (video.videoWidth) {
        const cut = noteCrop(video.videoWidth, video.videoHeight, zoom);
        ctx.save();
        if (this.mirrored) {
          ctx.translate(NOTE_SIDE, 0);
          ctx.scale(-1, 1);
        }
        ctx.drawImage(video, cut.x, cut.y, cut.side, cut.side, 0, 0, NOTE_SIDE, NOTE_SIDE);
        ctx.restore();
      }
      this.frame = requestAnimationFrame(draw);
    };
    this.frame = requestAnimationFrame(draw);
    this.canvas = canvas;
    const out = canvas.captureStream(30);
    for (const track of stream.getAudioTracks()) out.addTrack(track);
    return out;
  }

  private cameraTrack(): MediaStreamTrack | null {
    return this.stream?.getVideoTracks()[0] ?? null;
  }

  /** The widest zoom: 0.5 with an ultra-wide camera (known by its label), else 1. */
  get minZoom(): number {
    return /ultra|0[.,]5/i.test(this.cameraTrack()?.label ?? '') ? 0.5 : 1;
  }

  get hasTorch(): boolean {
    const caps = this.cameraTrack()?.getCapabilities?.() as { torch?: boolean } | undefined;
    return caps?.torch === true;
  }

  async torch(on: boolean): Promise<void> {
    await this.cameraTrack()?.applyConstraints({ advanced: [{ torch: on } as MediaTrackConstraintSet] });
  }

  /** Turns to the next camera; answers its id, kept by the caller for the next note. */
  async switchCamera(): Promise<string> {
    const old = this.cameraTrack();
    const cameras = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'videoinput');
    if (!old || !this.stream || !this.video || cameras.length < 2) throw new Error('no other camera');
    const at = cameras.findIndex((d) => d.deviceId === old.getSettings().deviceId);
    const next = cameras[(at + 1) % cameras.length];
    const fresh = await navigator.mediaDevices.getUserMedia({ video: { deviceId: { exact: next.deviceId }, width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { max: 30 } } });
    const track = fresh.getVideoTracks()[0];
    old.stop();
    this.stream.removeTrack(old);
    this.stream.addTrack(track);
    this.video.srcObject = new MediaStream([track]);
    void this.video.play();
    this.mirrored = track.getSettings().facingMode !== 'environment';
    this.zoomTarget = Math.max(this.zoomTarget, this.minZoom);
    return next.deviceId;
  }

  private release() {
    for (const timer of this.timers) clearInterval(timer);
    this.timers = [];
    if (this.frame) cancelAnimationFrame(this.frame);
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    void this.audioContext?.close().catch(() => {});
    this.audioContext = null;
  }
}
