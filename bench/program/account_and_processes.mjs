// What the program benches share: an account of the homeserver double grown to many rooms, the
// program's processes and their memory, an update feed that finds nothing new and the user's GStreamer
// registry.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

async function call(base, token, method, path, body) {
  const response = await fetch(`${base}/_matrix/client/v3${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (!response.ok) throw new Error(`${method} ${path}: HTTP ${response.status} ${await response.text()}`);
  return response.json();
}

/** A device of `user` signed in over the client API: its `access_token` and `home_server`. */
export function signIn(base, user, password) {
  return call(base, null, 'POST', '/login', {
    type: 'm.login.password',
    identifier: { type: 'm.id.user', user },
    password,
  });
}

let sent = 0;
/** Sends a text message to `room` on the device of `token`. */
export function sendText(base, token, room, body) {
  const path = `/rooms/${encodeURIComponent(room)}/send/m.room.message/bench-${Date.now()}-${++sent}`;
  return call(base, token, 'PUT', path, { msgtype: 'm.text', body });
}

/** Runs `work` on every item, at most `width` at a time. */
async function eachAtMost(width, items, work) {
  let next = 0;
  const lane = async () => {
    while (next < items.length) await work(items[next++]);
  };
  await Promise.all(Array.from({ length: Math.min(width, items.length) }, lane));
}

// The power levels and join rule this program gives the servers and channels it makes. Rooms made without
// them get their levels written once by the session's repair pass, one room after the other.
const SPACE_AS_MADE_HERE = {
  power_level_content_override: {
    invite: 0,
    events: {
      'org.zorv.brelk.invite_link': 0,
      'm.room.power_levels': 50,
      'm.room.encryption': 100,
      'm.room.tombstone': 100,
      'm.room.server_acl': 100,
      'm.room.history_visibility': 100,
    },
  },
  initial_state: [{ type: 'm.room.join_rules', state_key: '', content: { join_rule: 'knock' } }],
};
const CHANNEL_AS_MADE_HERE = {
  power_level_content_override: {
    state_default: 50,
    events: { 'org.zorv.brelk.voice_mute': 50, 'org.zorv.brelk.deleted': 50, 'org.zorv.brelk.voice_status': 0 },
  },
};

/** Grows the account to `count` rooms: each server a space with `channelsPerServer` channels as its
 * children, each channel with `messagesPerRoom` messages of the account's own. With `madeHere` the rooms
 * carry the levels this program gives the rooms it makes; without it, the homeserver's defaults. The
 * seeding device is signed out again: the window signs in on a device of its own. Gives the count of
 * servers and the channels' room ids. */
export async function seedRooms(
  base, user, password, count, { channelsPerServer = 9, messagesPerRoom = 0, madeHere = false } = {},
) {
  const login = await signIn(base, user, password);
  const token = login.access_token;
  const server = login.home_server ?? 'localhost';
  const servers = [];
  for (let made = 0, s = 0; made < count; s++) {
    const channels = Math.min(channelsPerServer, count - made - 1);
    servers.push({ index: s, channels });
    made += 1 + channels;
  }
  const channelIds = [];
  await eachAtMost(4, servers, async ({ index, channels }) => {
    const space = await call(base, token, 'POST', '/createRoom', {
      name: `Bench server ${index}`,
      creation_content: { type: 'm.space' },
      ...(madeHere ? SPACE_AS_MADE_HERE : {}),
    });
    const children = Array.from({ length: channels }, (_, c) => c);
    await eachAtMost(4, children, async (c) => {
      const channel = await call(base, token, 'POST', '/createRoom', {
        name: `channel-${index}-${c}`,
        ...(madeHere ? CHANNEL_AS_MADE_HERE : {}),
      });
      channelIds.push(channel.room_id);
      const room = encodeURIComponent(channel.room_id);
      await call(base, token, 'PUT', `/rooms/${encodeURIComponent(space.room_id)}/state/m.space.child/${room}`, {
        via: [server],
      });
      for (let m = 0; m < messagesPerRoom; m++) {
        await sendText(base, token, channel.room_id, `message ${m} of channel ${index}-${c}`);
      }
    });
  });
  await call(base, token, 'POST', '/logout', {});
  return { servers: servers.length, channels: channelIds };
}

function processTree() {
  const parents = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  return { parents, names };
}

/** The program (or, with `self`, the floor) and the web view's processes among the descendants of `root`. */
export function programProcesses(root, self = /^zorv-brelk/) {
  const { parents, names } = processTree();
  const within = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === root) return true;
    return false;
  };
  return [...names]
    .filter(([pid, name]) => pid !== root && within(pid) && (self.test(name) || /^(WebKitWebProces|WebKitNetworkP)/.test(name)))
    .map(([pid, name]) => ({ pid, name }));
}

function rollupKiB(pid, field) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
}

export const pssKiB = (pid) => rollupKiB(pid, 'Pss');
// What no other process shares: the part of the figure that does not move with what else runs.
export const privateKiB = (pid) => rollupKiB(pid, 'Private_Clean') + rollupKiB(pid, 'Private_Dirty');
// Memory not backed by a file: the part the kernel cannot drop under memory pressure (there is no swap).
export const anonymousKiB = (pid) => rollupKiB(pid, 'Pss_Anon');

/** Seconds after boot at which `pid` started, by the kernel's clock of the process start. */
export function processStartSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) / 100;
}

/** Seconds since `pid` started. */
export function processAgeSeconds(pid) {
  return Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) - processStartSeconds(pid);
}

/** The wall-clock time (ms since the epoch) at which `pid` started (the boot time the kernel gives is in
 *  whole seconds, too coarse for this). */
export function processStartEpochMs(pid) {
  return Date.now() - processAgeSeconds(pid) * 1000;
}

/** The mappings of `pid` with the most PSS: what the memory is. */
export function largestMappings(pid, count) {
  const totals = new Map();
  let name = '';
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      name = header[1] || '[anonymous]';
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) totals.set(name, (totals.get(name) ?? 0) + Number(pss[1]));
  }
  return [...totals].sort((a, b) => b[1] - a[1]).slice(0, count);
}

export function cpuTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]); // utime + stime
}

/** A feed on loopback whose release is older than any build: the check finds no update. */
export async function upToDateFeed() {
  const feed = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ version: '0.0.1', platforms: {} }));
  });
  await new Promise((resolve) => feed.listen(0, '127.0.0.1', resolve));
  return feed;
}

/**
 * One GStreamer registry for the programs of a bench run, made before the first of them is timed. A
 * desktop user's registry is built once, by whichever of their programs first used GStreamer, and kept in
 * their cache folder; in the fresh home of each bench program the web engine would scan every plug-in
 * again at the page's first sound, its main thread waiting some 0.4 s. With BENCH_FRESH_GST_REGISTRY=1
 * each program builds its own, as on a machine where nothing ever used GStreamer. Removed at exit.
 */
export function benchGstRegistry() {
  if (process.env.BENCH_FRESH_GST_REGISTRY === '1') return {};
  const file = join(tmpdir(), `brelk-bench-gst-registry-${process.pid}.bin`);
  const made = spawnSync('gst-inspect-1.0', ['coreelements'], {
    env: { ...process.env, GST_REGISTRY_1_0: file },
    stdio: 'ignore',
  });
  if (made.status !== 0 || !existsSync(file)) throw new Error('gst-inspect-1.0 made no GStreamer registry');
  process.on('exit', () => rmSync(file, { force: true }));
  return { GST_REGISTRY_1_0: file };
}
