// A real Matrix client library (with its Rust crypto) against the homeserver double: discovery,
// registration, sync, and an encrypted room with messages both ways.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import * as sdk from "matrix-js-sdk";
import { logger } from "matrix-js-sdk/lib/logger.js";

logger.setLevel("warn");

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

async function register(username) {
  const anonymous = sdk.createClient({ baseUrl: address });
  let session;
  try {
    await anonymous.registerRequest({ username, password: `pw-${username}` });
  } catch (error) {
    session = error.data?.session;
  }
  const done = await anonymous.registerRequest({
    username,
    password: `pw-${username}`,
    auth: { type: "m.login.dummy", session },
  });
  const client = sdk.createClient({
    baseUrl: address,
    userId: done.user_id,
    accessToken: done.access_token,
    deviceId: done.device_id,
  });
  await client.initRustCrypto({ useIndexedDB: false });
  client.startClient({ initialSyncLimit: 10 });
  const [state] = await once(client, sdk.ClientEvent.Sync);
  assert.equal(state, "PREPARED");
  return client;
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
  const body = await response.json();
  assert.equal(body["m.homeserver"].base_url, address);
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
