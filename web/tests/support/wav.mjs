// Sounds the tests hand to the program or the page as files.

/** A mono 16-bit PCM WAV of `samples` samples at `rate`, each given by `sampleAt(i)`. */
export function monoWav(samples, rate, sampleAt) {
  const out = Buffer.alloc(44 + 2 * samples);
  out.write('RIFF', 0, 'ascii');
  out.writeUInt32LE(36 + 2 * samples, 4);
  out.write('WAVEfmt ', 8, 'ascii');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'ascii');
  out.writeUInt32LE(2 * samples, 40);
  for (let i = 0; i < samples; i++) out.writeInt16LE(sampleAt(i), 44 + 2 * i);
  return out;
}

/** A mono WAV of a 440 Hz tone of `amplitude` lasting `seconds`. */
export function toneWav(seconds, amplitude, rate = 48_000) {
  return monoWav(Math.round(seconds * rate), rate, (i) => Math.round(amplitude * Math.sin((2 * Math.PI * 440 * i) / rate)));
}
