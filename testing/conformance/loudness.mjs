// The loudness (RMS, full scale 1) of 100 frames of a subscribed audio track, after 50 while its jitter
// buffer settles. `AudioStream` is the SDK release's own class, as each script imports its release.
export async function settledLoudness(AudioStream, track) {
  let frames = 0;
  let sum = 0;
  let count = 0;
  for await (const frame of new AudioStream(track, 48000, 1)) {
    if (++frames <= 50) continue;
    for (const s of frame.data) {
      sum += (s / 32768) ** 2;
      ++count;
    }
    if (frames === 150) return Math.sqrt(sum / count);
  }
  return 0;
}
