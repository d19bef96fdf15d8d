// The SDK's client as the listening end of the voice-path benchmark: subscribes to every audio track,
// notes when each click (a frame with a sample above BRELK_DETECT_LEVEL after a quiet frame) comes out
// of a track's audio stream, on the monotonic clock (the one std::chrono::steady_clock reads), and
// prints "hearing <identity>" once a track has played for a second. Told "end" (a data message),
// prints "played <identity> <ns>" for every click noted, then "end", and leaves (printing only then
// keeps a reader that is busy elsewhere from ever holding it up). Reads BRELK_PEER_URL and
// BRELK_PEER_TOKEN.
import { AudioStream, Room, RoomEvent, TrackKind } from "@livekit/rtc-node";

const say = (line) => process.stdout.write(`${line}\n`);
const detectLevel = Number(process.env.BRELK_DETECT_LEVEL);
const room = new Room();
const clicks = [];
// Never outlives a benchmark that stopped reading.
setTimeout(() => process.exit(1), 300_000).unref();

async function listen(track, identity) {
  let frames = 0;
  let inClick = false;
  for await (const frame of new AudioStream(track, 48000, 1)) {
    const now = process.hrtime.bigint();
    if (++frames === 100) say(`hearing ${identity}`);
    const loud = frame.data.some((s) => Math.abs(s) > detectLevel);
    if (loud && !inClick) clicks.push(`played ${identity} ${now}`);
    inClick = loud;
  }
}

room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
  if (track.kind === TrackKind.KIND_AUDIO) listen(track, participant.identity).catch((error) => say(`error ${error}`));
});
room.on(RoomEvent.DataReceived, async (payload) => {
  if (new TextDecoder().decode(payload) !== "end") return;
  for (const click of clicks) say(click);
  say("end");
  await room.disconnect();
  process.exit(0);
});

await room.connect(process.env.BRELK_PEER_URL, process.env.BRELK_PEER_TOKEN, { autoSubscribe: true, dynacast: false });
say("joined");
