// The public SDK's media-room client as the other end of our client's subscriptions: joins with the token
// it is given and plays a 440 Hz tone; says how every remote track is published (muted or not) and every
// mute change it sees; says how loud each subscription of a remote audio track is (numbered from 1 for
// each participant); asked "unsubscribe"
// or "subscribe" in a data message, drops or takes the asker's audio again. Reads BRELK_PEER_URL,
// BRELK_PEER_TOKEN and BRELK_PEER_SDK (the SDK release, default the pinned one); prints one line per
// thing it did, ends when the room does.
const { AudioFrame, AudioSource, AudioStream, LocalAudioTrack, Room, RoomEvent, TrackKind, TrackPublishOptions, TrackSource } =
  await import(process.env.BRELK_PEER_SDK ?? "@livekit/rtc-node");
import { settledLoudness } from "./loudness.mjs";

const say = (line) => process.stdout.write(`${line}\n`);
const room = new Room();

async function reportLoudness(track, label) {
  say(`heard ${label} ${(await settledLoudness(AudioStream, track)).toFixed(3)}`);
}

room.on(RoomEvent.TrackPublished, (publication, participant) => {
  say(`published ${participant.identity} ${publication.kind === TrackKind.KIND_AUDIO ? "audio" : "video"} muted=${publication.muted === true}`);
});
room.on(RoomEvent.TrackMuted, (_publication, participant) => say(`muted ${participant.identity}`));
room.on(RoomEvent.TrackUnmuted, (_publication, participant) => say(`unmuted ${participant.identity}`));
const subscriptions = new Map();
room.on(RoomEvent.TrackSubscribed, (track, _publication, participant) => {
  if (track.kind !== TrackKind.KIND_AUDIO) return;
  const label = `${participant.identity} ${(subscriptions.get(participant.identity) ?? 0) + 1}`;
  subscriptions.set(participant.identity, (subscriptions.get(participant.identity) ?? 0) + 1);
  say(`subscribed ${label}`);
  reportLoudness(track, label).catch((error) => say(`error ${error}`));
});
room.on(RoomEvent.TrackUnsubscribed, (_track, _publication, participant) => say(`unsubscribed ${participant.identity}`));
room.on(RoomEvent.DataReceived, (payload, participant) => {
  const text = new TextDecoder().decode(payload);
  if (!participant || (text !== "unsubscribe" && text !== "subscribe")) return;
  for (const publication of participant.trackPublications.values()) {
    if (publication.kind === TrackKind.KIND_AUDIO) publication.setSubscribed(text === "subscribe");
  }
});
room.on(RoomEvent.Disconnected, () => {
  say("disconnected");
  process.exit(0);
});

await room.connect(process.env.BRELK_PEER_URL, process.env.BRELK_PEER_TOKEN, { autoSubscribe: true, dynacast: false });
say(`joined ${room.localParticipant.sid}`);
for (const participant of room.remoteParticipants.values()) {
  for (const publication of participant.trackPublications.values())
    say(`published ${participant.identity} ${publication.kind === TrackKind.KIND_AUDIO ? "audio" : "video"} muted=${publication.muted === true}`);
}

const source = new AudioSource(48000, 1);
const track = LocalAudioTrack.createAudioTrack("tone", source);
await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
let phase = 0;
for (let i = 0; i < 3000 && room.isConnected; ++i) {
  const samples = new Int16Array(480);
  for (let n = 0; n < 480; ++n, ++phase) samples[n] = Math.round(16000 * Math.sin((2 * Math.PI * 440 * phase) / 48000));
  await source.captureFrame(new AudioFrame(samples, 48000, 1, 480));
}
await room.disconnect();
process.exit(0);
