// Sound devices of the test sound server that a window test gives one program alone, a tone played
// into its microphone and what its speaker plays, measured at one frequency.
import { execFileSync, spawn } from 'node:child_process';

const RATE = 48_000;

const pactl = (...args) => execFileSync('pactl', args).toString().trim();

/** A null sink `<name>_out` as the program's speaker, and a microphone `<name>_mic` that hears what is
 * played into the null sink `<name>_feed`. */
export class PersonSound {
  constructor(name) {
    this.name = name;
    this.output = `${name}_out`;
    this.feed = `${name}_feed`;
    this.input = `${name}_mic`;
    this.modules = [];
  }

  load() {
    this.loadOutput();
    this.modules.push(pactl('load-module', 'module-null-sink', `sink_name=${this.feed}`, `rate=${RATE}`));
    this.loadInput();
    return this;
  }

  /** The speaker alone, loaded again after `unloadOutput`, as a device plugged back in. */
  loadOutput() {
    this.outputModule = pactl('load-module', 'module-null-sink', `sink_name=${this.output}`, `rate=${RATE}`);
  }

  /** Takes the speaker away, as a device unplugged. */
  unloadOutput() {
    pactl('unload-module', this.outputModule);
    this.outputModule = null;
  }

  /** The microphone alone, loaded again after `unloadInput`. */
  loadInput() {
    this.inputModule = pactl('load-module', 'module-remap-source', `source_name=${this.input}`, `master=${this.feed}.monitor`);
  }

  /** Takes the microphone away, as a device unplugged. */
  unloadInput() {
    pactl('unload-module', this.inputModule);
    this.inputModule = null;
  }

  unload() {
    for (const module of [this.inputModule, this.outputModule, ...this.modules.reverse()]) {
      if (module) {
        try {
          pactl('unload-module', module);
        } catch {
          // already gone
        }
      }
    }
  }

  /** Plays a steady tone of `hz` into the microphone until the returned player is killed. */
  playTone(hz, seconds = 120) {
    const pcm = Buffer.alloc(RATE * seconds * 2);
    for (let i = 0; i < RATE * seconds; i++) pcm.writeInt16LE(Math.round(12_000 * Math.sin((2 * Math.PI * hz * i) / RATE)), i * 2);
    const player = spawn('pacat', ['--playback', `--device=${this.feed}`, '--format=s16le', `--rate=${RATE}`, '--channels=1'], {
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    player.stdin.on('error', () => {});
    player.stdin.end(pcm);
    return player;
  }

  /** The amplitude (0 to 1) at each of `frequencies` in what the speaker played during `ms`. */
  async heard(frequencies, ms = 1000) {
    const recorder = spawn('parec', [`--device=${this.output}.monitor`, '--format=s16le', `--rate=${RATE}`, '--channels=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const chunks = [];
    recorder.stdout.on('data', (chunk) => chunks.push(chunk));
    await new Promise((resolve) => setTimeout(resolve, ms));
    recorder.kill();
    const pcm = Buffer.concat(chunks);
    const samples = new Float64Array(Math.floor(pcm.length / 2));
    for (let i = 0; i < samples.length; i++) samples[i] = pcm.readInt16LE(i * 2) / 32768;
    return Object.fromEntries(frequencies.map((hz) => [hz, amplitudeAt(samples, hz)]));
  }
}

/** What a speaker plays, listened to without a break: the sound server's samples are cut into 100 ms
 * blocks as they come, and `heardMs` counts the sound in the blocks where `hz` stands well above `other`.
 * Counting played samples, not waiting out a time, keeps the measure to the sound really delivered. */
export class SpeakerListener {
  static BLOCK = RATE / 10;

  constructor(sound, hz, other) {
    this.heardMs = 0;
    this.blocks = 0;
    let pending = Buffer.alloc(0);
    this.recorder = spawn('parec', [`--device=${sound.output}.monitor`, '--format=s16le', `--rate=${RATE}`, '--channels=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    this.recorder.stdout.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      const bytes = SpeakerListener.BLOCK * 2;
      while (pending.length >= bytes) {
        const samples = new Float64Array(SpeakerListener.BLOCK);
        for (let i = 0; i < samples.length; i++) samples[i] = pending.readInt16LE(i * 2) / 32768;
        pending = pending.subarray(bytes);
        this.blocks += 1;
        const level = amplitudeAt(samples, hz);
        if (level > 0.01 && level > 4 * amplitudeAt(samples, other)) this.heardMs += 100;
      }
    });
  }

  stop() {
    this.recorder.kill();
  }
}

/** The amplitude of the `hz` component of `samples` (Goertzel). */
function amplitudeAt(samples, hz) {
  if (samples.length === 0) return 0;
  const w = (2 * Math.PI * hz) / RATE;
  const coeff = 2 * Math.cos(w);
  let s1 = 0;
  let s2 = 0;
  for (const x of samples) {
    const s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return (2 * Math.sqrt(Math.max(power, 0))) / samples.length;
}
