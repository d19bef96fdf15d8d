// A real Matrix client library with its Rust crypto as the other end of our client: registers, joins
// the room it is invited to, and answers every message it can decrypt with an encrypted echo.
// Prints "ready <user id>", "joined <room>" and "heard <body>" for the test that started it.
// Environment: BRELK_PEER_HS (homeserver address), BRELK_PEER_USER, BRELK_PEER_PASSWORD, BRELK_MATRIX_SDK
// (sdk.mjs).
import { sdk } from "./sdk.mjs";
import { once } from "node:events";
import { registerAccount } from "./registration.mjs";

const say = (line) => process.stdout.write(`${line}\n`);

const baseUrl = process.env.BRELK_PEER_HS;
const session = await registerAccount(baseUrl, process.env.BRELK_PEER_USER, process.env.BRELK_PEER_PASSWORD);
const client = sdk.createClient({
  baseUrl,
  userId: session.user_id,
  accessToken: session.access_token,
  deviceId: session.device_id,
});
await client.initRustCrypto({ useIndexedDB: false });

client.on(sdk.RoomMemberEvent.Membership, async (event, member) => {
  if (member.userId === client.getUserId() && member.membership === "invite") {
    await client.joinRoom(member.roomId);
    say(`joined ${member.roomId}`);
  }
});
client.on(sdk.RoomEvent.Timeline, async (event, room, toStartOfTimeline) => {
  if (toStartOfTimeline || event.getSender() === client.getUserId()) return;
  await client.decryptEventIfNeeded(event);
  if (event.getType() !== "m.room.message" || !event.isEncrypted()) return;
  const body = event.getContent().body;
  say(`heard ${body}`);
  await client.sendTextMessage(event.getRoomId(), `echo: ${body}`);
});

client.startClient({ initialSyncLimit: 10 });
const [state] = await once(client, sdk.ClientEvent.Sync);
say(state === "PREPARED" ? `ready ${client.getUserId()}` : `sync ${state}`);
process.on("SIGTERM", () => {
  client.stopClient();
  process.exit(0);
});
