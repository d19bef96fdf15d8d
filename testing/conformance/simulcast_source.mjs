// A libwebrtc-based media-room client from the protocol's public SDK publishing a simulcast camera, as
// current clients do (one stream of three layers): a solid picture of 1280x720 at 15 frames a second
// (few enough that the encoder never scales its layers down for want of time), until the room ends.
// Reads BRELK_PEER_URL, BRELK_PEER_TOKEN and BRELK_PEER_SDK (the SDK release, default the pinned one);
// prints "published <track sid>" once the track is out.
// The SDK release BRELK_PEER_SDK names (the package of the pinned one, or its alias for the current one).
const {
  LocalVideoTrack,
  Room,
  RoomEvent,
  TrackPublishOptions,
  TrackSource,
  VideoBufferType,
  VideoFrame,
  VideoSource,
} = await import(process.env.BRELK_PEER_SDK ?? "@livekit/rtc-node");

const say = (line) => process.stdout.write(`${line}\n`);
const width = 1280;
const height = 720;
const room = new Room();
room.on(RoomEvent.Disconnected, () => {
  say("disconnected");
  process.exit(0);
});
await room.connect(process.env.BRELK_PEER_URL, process.env.BRELK_PEER_TOKEN, { autoSubscribe: false, dynacast: false });
say(`joined ${room.localParticipant.sid}`);

const source = new VideoSource(width, height);
// I420 of one colour: Y 150, U 90, V 200.
const picture = new Uint8Array((width * height * 3) / 2);
picture.fill(150, 0, width * height);
picture.fill(90, width * height, (width * height * 5) / 4);
picture.fill(200, (width * height * 5) / 4);
const track = LocalVideoTrack.createVideoTrack("camera", source);
const options = new TrackPublishOptions({
  source: TrackSource.SOURCE_CAMERA,
  simulcast: true,
  videoEncoding: { maxBitrate: 1_200_000n, maxFramerate: 15 },
});
const publication = await room.localParticipant.publishTrack(track, options);
say(`published ${publication.sid}`);
setInterval(() => source.captureFrame(new VideoFrame(picture, width, height, VideoBufferType.I420)), 66);
