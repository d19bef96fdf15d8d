// A real Matrix client library (with its Rust crypto) against the homeserver double: discovery,
// registration, sync, push rules, a display-name change, media, an encrypted room with messages both
// ways, threads and edits, a filtered page of history and a signed-out device.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { sdk } from "./sdk.mjs";
import { registerAccount } from "./registration.mjs";

// The library warns, among other things, of default push rules a server should have sent.
const warnings = [];
const warn = console.warn;
console.warn = (...args) => {
  warnings.push(args.join(" "));
  warn(...args);
};

const homeserverProgram = process.env.BRELK_HOMESERVER;
assert.ok(homeserverProgram, "BRELK_HOMESERVER names the double's program");

// Starts the double on a free port; resolves with its address once it listens.
async function startHomeserver() {
  const child = spawn(homeserverProgram, ["--port", "0", "--empty"], { stdio: ["ignore", "ignore", "pipe"] });
  let seen = "";
  for await (const chunk of child.stderr) {
    seen += chunk;
    const found = seen.match(/listening on (http:\/\/[^ ]+) /);
    if (found) return { child, address: found[1] };
  }
  throw new Error(`the homeserver did not start: ${seen}`);
}

const { child, address } = await startHomeserver();
after(() => child.kill("SIGTERM"));

// `fetchFn` sees every request the signed-in client makes; `beforeSync` runs as soon as the client starts.
async function register(username, fetchFn = globalThis.fetch, beforeSync = async () => {}) {
  const done = await registerAccount(address, username, `pw-${username}`);
  const client = sdk.createClient({
    baseUrl: address,
    userId: done.user_id,
    accessToken: done.access_token,
    deviceId: done.device_id,
    fetchFn,
  });
  await client.initRustCrypto({ useIndexedDB: false });
  const synced = once(client, sdk.ClientEvent.Sync);
  client.startClient({ initialSyncLimit: 10 });
  await beforeSync(client);
  const [state] = await synced;
  assert.equal(state, "PREPARED");
  return client;
}

// Resolves once `client` has the room from its sync, as an application waits before it sends there.
function roomKnown(client, roomId) {
  return new Promise((resolve) => {
    if (client.getRoom(roomId)) return resolve();
    const seen = (room) => {
      if (room.roomId !== roomId) return;
      client.off(sdk.ClientEvent.Room, seen);
      resolve();
    };
    client.on(sdk.ClientEvent.Room, seen);
  });
}

// Resolves with the first decrypted message body in `roomId` that `client` did not send.
function nextMessage(client, roomId) {
  return new Promise((resolve) => {
    const seen = async (event) => {
      if (event.getRoomId() !== roomId || event.getSender() === client.getUserId()) return;
      await client.decryptEventIfNeeded(event);
      if (event.getType() !== "m.room.message") return;
      client.off(sdk.RoomEvent.Timeline, seen);
      resolve(event);
    };
    client.on(sdk.RoomEvent.Timeline, seen);
  });
}

test("discovery names the server's own address", async () => {
  const response = await fetch(`${address}/.well-known/matrix/client`);
  const found = await sdk.AutoDiscovery.fromDiscoveryConfig(await response.json());
  assert.equal(found["m.homeserver"].state, sdk.AutoDiscoveryAction.SUCCESS);
  assert.equal(found["m.homeserver"].base_url, address);
});

test("the server sends every default push rule the library expects", async () => {
  const carol = await register("carol");
  carol.stopClient();
  assert.deepEqual(warnings.filter((line) => line.includes("Missing default")), []);
});

test("a display-name change arrives as one member event, not a rejoin", { timeout: 30_000 }, async () => {
  // The library mends a room sent again in full, so the sync answers themselves are checked too.
  const syncs = [];
  const dave = await register("dave", async (url, init) => {
    const response = await fetch(url, init);
    if (new URL(url).pathname.endsWith("/sync")) syncs.push(await response.clone().json());
    return response;
  });
  try {
    const { room_id: roomId } = await dave.createRoom({});
    await roomKnown(dave, roomId);
    let resets = 0;
    dave.on(sdk.RoomEvent.TimelineReset, (room) => {
      if (room?.roomId === roomId) resets += 1;
    });
    // More messages than a sync's timeline holds: a room sent again as newly joined would be limited.
    for (let i = 0; i < 12; ++i) await dave.sendTextMessage(roomId, `m${i}`);
    const renamed = new Promise((resolve) => {
      dave.on(sdk.RoomMemberEvent.Name, (event, member) => {
        const mine = member.roomId === roomId && member.userId === dave.getUserId();
        if (mine && member.name === "Dave D") resolve();
      });
    });
    await dave.setDisplayName("Dave D");
    await renamed;

    const renamedIn = syncs
      .map((sync) => sync.rooms?.join?.[roomId])
      .find((room) => room?.timeline.events.some((e) => e.content.displayname === "Dave D"));
    // Only what is new since the last sync: the member event (and at most a message not yet synced).
    assert.equal(renamedIn.timeline.limited, false);
    assert.deepEqual(renamedIn.state.events, []);
    const types = renamedIn.timeline.events.map((e) => e.type);
    assert.deepEqual(types.filter((type) => type !== "m.room.message"), ["m.room.member"]);
    assert.equal(resets, 0);
    const events = dave.getRoom(roomId).getLiveTimeline().getEvents();
    const bodies = events.filter((e) => e.getType() === "m.room.message").map((e) => e.getContent().body);
    assert.deepEqual(bodies, Array.from({ length: 12 }, (_, i) => `m${i}`));
    const renames = events.filter((e) => e.getContent().displayname === "Dave D");
    assert.equal(renames.length, 1);
  } finally {
    dave.stopClient();
  }
});

test("media downloads with a token, and the frozen legacy path refuses them", async () => {
  const erin = await register("erin");
  try {
    const file = { type: "text/plain", name: "a.txt" };
    const { content_uri: uri } = await erin.uploadContent(Buffer.from("hello"), file);
    const authenticated = erin.mxcUrlToHttp(uri, undefined, undefined, undefined, false, true, true);
    const mine = await fetch(authenticated, { headers: { Authorization: `Bearer ${erin.getAccessToken()}` } });
    assert.equal(mine.status, 200);
    assert.equal(await mine.text(), "hello");
    const anonymous = await fetch(authenticated);
    assert.equal(anonymous.status, 401);
    assert.equal((await anonymous.json()).errcode, "M_MISSING_TOKEN");
    // The unauthenticated download is frozen: nothing uploaded since is served there.
    const legacy = await fetch(erin.mxcUrlToHttp(uri));
    assert.equal(legacy.status, 404);
    assert.equal((await legacy.json()).errcode, "M_NOT_FOUND");
  } finally {
    erin.stopClient();
  }
});

test("two clients talk in an encrypted room", { timeout: 60_000 }, async () => {
  const alice = await register("alice");
  const bob = await register("bob");
  try {
    const { room_id: roomId } = await alice.createRoom({
      invite: [bob.getUserId()],
      initial_state: [{ type: "m.room.encryption", state_key: "", content: { algorithm: "m.megolm.v1.aes-sha2" } }],
    });
    await bob.joinRoom(roomId);
    await alice.setDisplayName("Alice");

    const atBob = nextMessage(bob, roomId);
    await alice.sendTextMessage(roomId, "hello bob");
    const heardByBob = await atBob;
    assert.equal(heardByBob.isEncrypted(), true);
    assert.equal(heardByBob.getContent().body, "hello bob");

    const atAlice = nextMessage(alice, roomId);
    await bob.sendTextMessage(roomId, "hello alice");
    const heardByAlice = await atAlice;
    assert.equal(heardByAlice.isEncrypted(), true);
    assert.equal(heardByAlice.getContent().body, "hello alice");
  } finally {
    alice.stopClient();
    bob.stopClient();
  }
});

test("threads and edits: the library finds them supported, listed and summed up", { timeout: 30_000 }, async () => {
  const fay = await register("fay");
  try {
    const support = await fay.doesServerSupportThread();
    assert.equal(support.threads, sdk.FeatureSupport.Stable);
    assert.equal(support.list, sdk.FeatureSupport.Stable);

    const { room_id: roomId } = await fay.createRoom({});
    const { event_id: root } = await fay.sendTextMessage(roomId, "root");
    const inThread = (body) => ({
      msgtype: "m.text",
      body,
      "m.relates_to": { rel_type: "m.thread", event_id: root, is_falling_back: true, "m.in_reply_to": { event_id: root } },
    });
    await fay.sendMessage(roomId, inThread("first reply"));
    await fay.sendMessage(roomId, inThread("second reply"));
    const { event_id: edited } = await fay.sendTextMessage(roomId, "typo");
    await fay.sendMessage(roomId, {
      msgtype: "m.text",
      body: "* fixed",
      "m.new_content": { msgtype: "m.text", body: "fixed" },
      "m.relates_to": { rel_type: "m.replace", event_id: edited },
    });

    const replies = await fay.fetchRelations(roomId, root, "m.thread", null);
    assert.deepEqual(replies.chunk.map((e) => e.content.body), ["second reply", "first reply"]);
    const edits = await fay.fetchRelations(roomId, edited, "m.replace", null);
    assert.deepEqual(edits.chunk.map((e) => e.content["m.new_content"].body), ["fixed"]);

    const rootEvent = await fay.fetchRoomEvent(roomId, root);
    const summary = rootEvent.unsigned["m.relations"]["m.thread"];
    assert.equal(summary.count, 2);
    assert.equal(summary.current_user_participated, true);
    assert.equal(summary.latest_event.content.body, "second reply");
    const editedEvent = await fay.fetchRoomEvent(roomId, edited);
    assert.equal(editedEvent.unsigned["m.relations"]["m.replace"].content["m.new_content"].body, "fixed");
  } finally {
    fay.stopClient();
  }
});

test("a filtered page of history holds what the filter keeps", async () => {
  const gus = await register("gus");
  try {
    const { room_id: roomId } = await gus.createRoom({});
    for (const body of ["one", "two", "three"]) await gus.sendTextMessage(roomId, body);
    await gus.sendStateEvent(roomId, "m.room.topic", { topic: "not a message" }, "");
    // The library writes every field of the filter, the unused ones as null.
    const filter = new sdk.Filter(gus.getUserId());
    filter.setDefinition({ room: { timeline: { types: ["m.room.message"] } } });
    const page = await gus.createMessagesRequest(roomId, null, 10, sdk.Direction.Backward, filter);
    assert.deepEqual(page.chunk.map((e) => e.content.body), ["three", "two", "one"]);
  } finally {
    gus.stopClient();
  }
});

test("a device that signed out is no longer one to encrypt to", { timeout: 60_000 }, async () => {
  const hal = await register("hal");
  const done = await registerAccount(address, "ivy", "pw-ivy");
  const login = async () => {
    const response = await fetch(`${address}/_matrix/client/v3/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ type: "m.login.password", identifier: { type: "m.id.user", user: "ivy" }, password: "pw-ivy" }),
    });
    return response.json();
  };
  const second = await login();
  const device = (session) => {
    const client = sdk.createClient({
      baseUrl: address,
      userId: session.user_id,
      accessToken: session.access_token,
      deviceId: session.device_id,
    });
    return client;
  };
  const first = device(done);
  const other = device(second);
  try {
    for (const client of [first, other]) {
      await client.initRustCrypto({ useIndexedDB: false });
      client.startClient({ initialSyncLimit: 1 });
      await once(client, sdk.ClientEvent.Sync);
    }
    const ivy = done.user_id;
    // Sharing a room, the library tracks ivy's devices and hears of changes through its sync.
    const { room_id: roomId } = await hal.createRoom({ invite: [ivy] });
    await first.joinRoom(roomId);
    const known = async () => [...((await hal.getCrypto().getUserDeviceInfo([ivy], true)).get(ivy)?.keys() ?? [])].sort();
    // Each device uploads its keys on its own after its first sync: on a busy machine the second's may
    // not be in yet.
    await afterSyncs(hal, async () => (await known()).length === 2);
    assert.deepEqual(await known(), [done.device_id, second.device_id].sort());
    other.stopClient();
    await other.logout(true);
    await first.sendTextMessage(roomId, "one device left");
    // The library hears of the change in a later sync; the test's time-out ends a wait for one that never comes.
    let devices = await known();
    while (devices.length > 1) {
      await once(hal, sdk.ClientEvent.Sync);
      devices = await known();
    }
    assert.deepEqual(devices, [done.device_id]);
  } finally {
    hal.stopClient();
    first.stopClient();
    other.stopClient();
  }
});

// Resolves once `check` holds, checked after each sync of `client` (the test's time-out ends a wait for
// a change that never comes).
async function afterSyncs(client, check) {
  while (!(await check())) await once(client, sdk.ClientEvent.Sync);
}

// The double's own answer to another user's query: the self-signing key of `userId` and the key ids that
// signed its device `deviceId`.
async function queriedDevice(asker, userId, deviceId) {
  const response = await fetch(`${address}/_matrix/client/v3/keys/query`, {
    method: "POST",
    headers: { Authorization: `Bearer ${asker.getAccessToken()}`, "Content-Type": "application/json" },
    body: JSON.stringify({ device_keys: { [userId]: [] } }),
  });
  const answer = await response.json();
  const selfSigning = Object.values(answer.self_signing_keys[userId]?.keys ?? {})[0];
  const device = answer.device_keys[userId]?.[deviceId];
  return { selfSigning, signatures: Object.keys(device?.signatures?.[userId] ?? {}) };
}

// Sets up cross-signing for `client`'s account, with the password should the server ask for it.
function setUpCrossSigning(client, password) {
  return client.getCrypto().bootstrapCrossSigning({
    authUploadDeviceSigningKeys: async (makeRequest) => {
      const identifier = { type: "m.id.user", user: client.getUserId() };
      await makeRequest({ type: "m.login.password", identifier, password });
    },
  });
}

test("a device cross-signed at set-up is signed for its owner and for others", { timeout: 240_000 }, async () => {
  // Fresh accounts each round: set up as soon as the client starts, racing its own first key upload, or
  // once another user follows its keys, racing that user's queries.
  for (let round = 0; round < Number(process.env.BRELK_ROUNDS ?? 6); ++round) {
    const early = round % 2 === 0;
    const password = `pw-xs-alice-${round}`;
    const bob = await register(`xs-bob-${round}`);
    const alice = await register(`xs-alice-${round}`, undefined, (client) =>
      early ? setUpCrossSigning(client, password) : undefined,
    );
    try {
      const { room_id: roomId } = await alice.createRoom({
        invite: [bob.getUserId()],
        initial_state: [{ type: "m.room.encryption", state_key: "", content: { algorithm: "m.megolm.v1.aes-sha2" } }],
      });
      await bob.joinRoom(roomId);
      const aliceId = alice.getUserId();
      const deviceId = alice.getDeviceId();
      await bob.getCrypto().getUserDeviceInfo([aliceId], true);
      if (!early) await setUpCrossSigning(alice, password);
      // Everything set-up sent has been answered: the server's keys hold the signature now.
      const { selfSigning, signatures } = await queriedDevice(bob, aliceId, deviceId);
      assert.ok(selfSigning, `round ${round}: a self-signing key`);
      assert.ok(signatures.includes(`ed25519:${selfSigning}`), `round ${round}: signed by ${selfSigning}: ${signatures}`);
      const signedFor = (client) => async () =>
        (await client.getCrypto().getDeviceVerificationStatus(aliceId, deviceId))?.signedByOwner === true;
      await afterSyncs(alice, signedFor(alice));
      await afterSyncs(bob, signedFor(bob));
    } finally {
      alice.stopClient();
      bob.stopClient();
    }
  }
});
