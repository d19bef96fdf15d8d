// A libwebrtc-based media-room client from the protocol's public SDK, as the other end of our client:
// joins with the token it is given, says the attributes it has, plays a 440 Hz tone, says how loud what it hears is, answers "ping"
// with "pong" and, asked "encrypted?", says whether it takes the asker for encrypted. With
// BRELK_PEER_KEY set, media and data go encrypted with that shared key (data packets sealed with it).
// Reads BRELK_PEER_URL, BRELK_PEER_TOKEN and BRELK_PEER_SDK (the SDK release, default the pinned one);
// prints one line per thing it did, ends when the room does.
// The SDK release BRELK_PEER_SDK names (the package of the pinned one, or its alias for the current one).
const {
  AudioFrame,
  AudioSource,
  AudioStream,
  DataPacketKind,
  EncryptionType,
  LocalAudioTrack,
  Room,
  RoomEvent,
  TrackKind,
  TrackPublishOptions,
  TrackSource,
} = await import(process.env.BRELK_PEER_SDK ?? "@livekit/rtc-node");

const say = (line) => process.stdout.write(`${line}\n`);
const encoder = new TextEncoder();
const key = process.env.BRELK_PEER_KEY;
const room = new Room();
const options = { autoSubscribe: true, dynacast: false };
if (key) {
  // The protocol's defaults, spelt out: this SDK's options message wants every field.
  const keyProviderOptions = {
    sharedKey: encoder.encode(key),
    ratchetSalt: encoder.encode("LKFrameEncryptionKey"),
    ratchetWindowSize: 16,
    failureTolerance: -1,
  };
  // `encryption`, unlike the older `e2ee`, seals data packets too.
  options.encryption = { keyProviderOptions, encryptionType: EncryptionType.GCM };
}

async function reportLoudness(track) {
  let frames = 0;
  let sum = 0;
  let count = 0;
  for await (const frame of new AudioStream(track, 48000, 1)) {
    if (++frames <= 50) continue;  // the start, while the jitter buffer settles
    for (const s of frame.data) {
      sum += (s / 32768) ** 2;
      ++count;
    }
    if (frames === 150) {
      const rms = Math.sqrt(sum / count);
      say(`heard ${rms.toFixed(3)}`);
      await room.localParticipant.publishData(encoder.encode(`heard ${rms.toFixed(3)}`), { reliable: true, topic: "report" });
      return;
    }
  }
}

room.on(RoomEvent.TrackSubscribed, (track) => {
  if (track.kind === TrackKind.KIND_AUDIO) reportLoudness(track).catch((error) => say(`error ${error}`));
});
// What the SDK decided of each participant's media and data: encrypted or not.
const encrypted = new Map();
room.on(RoomEvent.ParticipantEncryptionStatusChanged, (isEncrypted, participant) => {
  encrypted.set(participant.identity, isEncrypted);
});
room.on(RoomEvent.DataReceived, (payload, participant, kind) => {
  const text = new TextDecoder().decode(payload);
  say(`data ${text} reliable=${kind === DataPacketKind.KIND_RELIABLE}`);
  if (text === "ping")
    room.localParticipant.publishData(encoder.encode("pong"), { reliable: true, destination_identities: [participant.identity] });
  if (text === "encrypted?") say(`encrypted ${participant.identity} ${encrypted.get(participant.identity) ?? false}`);
});
room.on(RoomEvent.Disconnected, () => {
  say("disconnected");
  process.exit(0);
});

await room.connect(process.env.BRELK_PEER_URL, process.env.BRELK_PEER_TOKEN, options);
if (key) room.e2eeManager.setEnabled(true);
say(`joined ${room.localParticipant.sid}`);
// What the server made of the attributes its token gives it.
say(`attributes ${JSON.stringify(room.localParticipant.attributes ?? {})}`);

const source = new AudioSource(48000, 1);
const track = LocalAudioTrack.createAudioTrack("tone", source);
await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
let phase = 0;
for (let i = 0; i < 1500 && room.isConnected; ++i) {
  const samples = new Int16Array(480);
  for (let n = 0; n < 480; ++n, ++phase) samples[n] = Math.round(16000 * Math.sin((2 * Math.PI * 440 * phase) / 48000));
  await source.captureFrame(new AudioFrame(samples, 48000, 1, 480));
}
await room.disconnect();
process.exit(0);
