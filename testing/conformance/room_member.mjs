// The public SDK's client as one member of a room of several: joins with the token it is given, publishes
// a microphone track fed in real time with a 440 Hz tone, or with silence while told "quiet" (a data
// message; "speak" brings the tone back), and with BRELK_PEER_CAMERA set a camera too; says how loud each
// remote audio track it subscribes to is, whom the server names as speaking whenever that changes, and
// any error of the SDK. Runs until the room ends or the process is ended. Reads BRELK_PEER_URL,
// BRELK_PEER_TOKEN and BRELK_PEER_SDK (the SDK release, default the pinned one).
const { AudioFrame, AudioSource, AudioStream, LocalAudioTrack, LocalVideoTrack, Room, RoomEvent, TrackKind, TrackPublishOptions, TrackSource, VideoBufferType, VideoFrame, VideoSource } =
  await import(process.env.BRELK_PEER_SDK ?? "@livekit/rtc-node");
import { settledLoudness } from "./loudness.mjs";

const say = (line) => process.stdout.write(`${line}\n`);
const room = new Room();
// It runs until ended: a test waiting for a line that never comes fails then instead of hanging.
setTimeout(() => {
  say("gave up");
  process.exit(1);
}, 120_000).unref();

async function reportLoudness(track, identity) {
  say(`heard ${identity} ${(await settledLoudness(AudioStream, track)).toFixed(3)}`);
}

room.on(RoomEvent.TrackSubscribed, (track, _publication, participant) => {
  if (track.kind !== TrackKind.KIND_AUDIO) return;
  say(`subscribed ${participant.identity}`);
  reportLoudness(track, participant.identity).catch((error) => say(`error ${error}`));
});
room.on(RoomEvent.TrackSubscriptionFailed, (participant, trackSid, reason) => say(`error subscribing ${participant.identity} ${trackSid}: ${reason}`));
room.on(RoomEvent.ActiveSpeakersChanged, (speakers) => say(`speakers ${speakers.map((p) => p.identity).sort().join(",")}`));
let quiet = false;
room.on(RoomEvent.DataReceived, (payload) => {
  const text = new TextDecoder().decode(payload);
  if (text === "quiet" || text === "speak") quiet = text === "quiet";
});
room.on(RoomEvent.Disconnected, () => {
  say("disconnected");
  process.exit(0);
});

await room.connect(process.env.BRELK_PEER_URL, process.env.BRELK_PEER_TOKEN, { autoSubscribe: true, dynacast: false });
say(`joined ${room.localParticipant.sid}`);

const source = new AudioSource(48000, 1);
const track = LocalAudioTrack.createAudioTrack("tone", source);
await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
if (process.env.BRELK_PEER_CAMERA) {
  // A grey picture of 320x240, 15 a second.
  const camera = new VideoSource(320, 240);
  const picture = new Uint8Array((320 * 240 * 3) / 2).fill(128);
  const cameraTrack = LocalVideoTrack.createVideoTrack("camera", camera);
  await room.localParticipant.publishTrack(cameraTrack, new TrackPublishOptions({ source: TrackSource.SOURCE_CAMERA, simulcast: false }));
  setInterval(() => camera.captureFrame(new VideoFrame(picture, 320, 240, VideoBufferType.I420)), 66);
}
say("published");
const silence = new Int16Array(480);
let phase = 0;
while (room.isConnected) {
  const samples = new Int16Array(480);
  for (let n = 0; n < 480; ++n, ++phase) samples[n] = Math.round(16000 * Math.sin((2 * Math.PI * 440 * phase) / 48000));
  await source.captureFrame(new AudioFrame(quiet ? silence : samples, 48000, 1, 480));
}
