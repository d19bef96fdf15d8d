// The SDK's client as the sending end of the voice-path benchmark: publishes a microphone track fed in
// real time with 10 ms frames of silence through a 20 ms source queue (its lowest steady latency here).
// Told "go" (a data message), makes BRELK_CLICKS frames clicks (the first millisecond at
// BRELK_CLICK_LEVEL), one every BRELK_CLICK_SPACING frames, printing "pushed <ns>" on the monotonic
// clock just before each click is pushed, then "done". Told "end", prints "end" and leaves.
// Reads BRELK_PEER_URL and BRELK_PEER_TOKEN.
import { AudioFrame, AudioSource, LocalAudioTrack, Room, RoomEvent, TrackPublishOptions, TrackSource } from "@livekit/rtc-node";

const say = (line) => process.stdout.write(`${line}\n`);
const clicks = Number(process.env.BRELK_CLICKS);
const spacing = Number(process.env.BRELK_CLICK_SPACING);
const clickLevel = Number(process.env.BRELK_CLICK_LEVEL);
const room = new Room();
setTimeout(() => process.exit(1), 300_000).unref();

let go = false;
room.on(RoomEvent.DataReceived, async (payload) => {
  const text = new TextDecoder().decode(payload);
  if (text === "go") go = true;
  if (text !== "end") return;
  say("end");
  await room.disconnect();
  process.exit(0);
});

await room.connect(process.env.BRELK_PEER_URL, process.env.BRELK_PEER_TOKEN, { autoSubscribe: false, dynacast: false });
const source = new AudioSource(48000, 1, 20);
const track = LocalAudioTrack.createAudioTrack("clicks", source);
await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
say("published");

const silence = new Int16Array(480);
const click = new Int16Array(480);
click.fill(clickLevel, 0, 48);
const start = process.hrtime.bigint();
let pushed = 0;
let sinceGo = 0;
for (let frame = 0; room.isConnected; ++frame) {
  const wait = Number(start + BigInt(frame) * 10_000_000n - process.hrtime.bigint()) / 1e6;
  if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
  const clicking = go && pushed < clicks && sinceGo++ % spacing === 0;
  if (clicking) {
    say(`pushed ${process.hrtime.bigint()}`);
    if (++pushed === clicks) setTimeout(() => say("done"), 1000);
  }
  await source.captureFrame(new AudioFrame(clicking ? click : silence, 48000, 1, 480));
}
