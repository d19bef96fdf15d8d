// Signing in to a large account: for each count of rooms, a fresh homeserver double grows carol's
// account to that many rooms (servers of 49 channels, each channel with a few messages of hers), signs
// her in through the real window and prints the time from the "Sign in" click until every server is in
// the rail and until the page settled (every server shown and no `brelk://update` for a second), how
// many `brelk://update` events the page received until then and how many of them equal, but for the
// revision, the record the page held before (pushed, or answered to its snapshot call), the peak PSS of
// each of the program's processes during the sign-in and the worst round trip of a command the page
// called meanwhile; then what a message arriving in a settled account costs the page.
// The programs share one GStreamer registry, as a desktop user's programs do (see benchGstRegistry).
// BENCH_ROOMS_MADE_HERE=1 seeds rooms with the levels this program gives the rooms it makes, so that the
// session's one-time repair pass has nothing to write; by default they have the homeserver's.
// Usage (under dbus-run-session, like the window tests):
//   node bench/program/sign_in.mjs <program> <homeserver double> [rooms = 500,5000] [messages per room = 5]
import { ProgramLab } from '../../web/tests/e2e/program.mjs';
import { sleep, waitFor } from '../../web/tests/support/processes.mjs';
import {
  benchGstRegistry,
  cpuTicks,
  programProcesses,
  pssKiB,
  seedRooms,
  sendText,
  signIn as signInDevice,
  upToDateFeed,
} from './account_and_processes.mjs';

const [program, homeserver, roomsArg = '500,5000', messagesArg = '5'] = process.argv.slice(2);
if (!program || !homeserver) {
  console.error('usage: node sign_in.mjs <program> <homeserver double> [rooms,...] [messages per room]');
  process.exit(2);
}
const CHANNELS_PER_SERVER = 49;
const QUIET_MS = 1000;
const LIVE_MESSAGES = 20;
const LIVE_EVERY_MS = 300;
const SETTLE_LIMIT_MS = Number(process.env.BENCH_SETTLE_LIMIT_S ?? 600) * 1000;
const MADE_HERE = process.env.BENCH_ROOMS_MADE_HERE === '1';
const password = process.env.BRELK_DEMO_PASSWORD ?? 'demo';

// The page's side of the count: every event the shell delivers and every command's round trip.
const WATCH_PAGE = `
  const shell = window.__BRELK__;
  const seen = (window.__benchSignIn = { updates: 0, lastUpdate: 0, worstCall: 0, worstCallName: '', calls: {}, slowest: {},
    repeats: 0, repeatRevs: [], benchMs: 0 });
  // The newest record the page got, pushed or answered to its snapshot call, as a digest of its text
  // without its revision: a push equal to it but for the revision showed the page nothing new. A digest and
  // not the text, so that the watcher keeps no megabytes of its own in the page it measures. The
  // comparison's own time is left out of the page's busy time. A record given as its JSON text (the shell
  // hands pushes over so) is compared as that text, a record given as a value as the text of the value; the
  // revision is the one key "rev" of the record.
  let newest = { rev: -1, digest: '' };
  const revision = /"rev":(\d+),?/;
  // Two 32-bit FNV-1a hashes of the text outside [skipFrom, skipTo).
  const digestOf = (text, skipFrom, skipTo) => {
    let a = 0x811c9dc5;
    let b = 0x01000193;
    for (let i = 0; i < text.length; i++) {
      if (i === skipFrom) i = skipTo;
      if (i >= text.length) break;
      const code = text.charCodeAt(i);
      a = Math.imul(a ^ code, 0x01000193);
      b = Math.imul(b ^ code, 0x5bd1e995) ^ (b >>> 15);
    }
    return (a >>> 0).toString(16) + ':' + (b >>> 0).toString(16) + ':' + (text.length - (skipTo - skipFrom));
  };
  const note = (record, pushed) => {
    const started = performance.now();
    const given = typeof record === 'string' ? revision.exec(record) : null;
    const rev = given ? Number(given[1]) : typeof record?.rev === 'number' ? record.rev : -1;
    if (rev > newest.rev) {
      const digest = given ? digestOf(record, given.index, given.index + given[0].length)
        : digestOf(JSON.stringify({ ...record, rev: undefined }), -1, -1);
      if (pushed && digest === newest.digest) {
        seen.repeats++;
        seen.repeatRevs.push(newest.rev + '>' + rev);
      }
      newest = { rev, digest };
    }
    seen.benchMs += performance.now() - started;
  };
  const emit = shell.emit.bind(shell);
  shell.emit = (name, payload) => {
    if (name === 'brelk://update') {
      seen.updates++;
      seen.lastUpdate = Date.now();
      const result = emit(name, payload);
      note(payload, true);
      return result;
    }
    return emit(name, payload);
  };
  // Time the page's thread was held: how late a 50 ms timer fires, summed.
  seen.busyMs = 0;
  let due = performance.now() + 50;
  setInterval(() => {
    const now = performance.now();
    seen.busyMs += Math.max(0, now - due - seen.benchMs);
    seen.benchMs = 0;
    due = now + 50;
  }, 50);
  const fetchIt = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = String(input?.url ?? input);
    if (!url.startsWith('ipc:')) return fetchIt(input, init);
    const started = Date.now();
    const done = () => {
      const took = Date.now() - started;
      const name = url.split('/').pop();
      seen.calls[name] = (seen.calls[name] ?? 0) + 1;
      seen.slowest[name] = Math.max(seen.slowest[name] ?? 0, took);
      if (took > seen.worstCall) {
        seen.worstCall = took;
        seen.worstCallName = name;
      }
    };
    const answer = fetchIt(input, init);
    answer.then(done, done);
    // The text the page reads of the answer is noted: a clone would have the page's process read it twice.
    if (url.endsWith('/brelk_snapshot')) {
      return answer.then((response) => {
        if (response.ok) {
          const read = response.text.bind(response);
          response.text = () => read().then((record) => (note(record, false), record));
        }
        return response;
      });
    }
    return answer;
  };`;

/** Once settled: messages arriving one at a time, each in another channel, from another device of the
 * account; prints what each costs the page (its thread held per update). */
async function liveMessages(window, base, channels) {
  const device = await signInDevice(base, 'carol', password);
  await sleep(2000); // the new device's own notice
  await window.run('Object.assign(window.__benchSignIn, { updates: 0, busyMs: 0 });');
  const count = Math.min(LIVE_MESSAGES, channels.length);
  for (let i = 0; i < count; i++) {
    await sendText(base, device.access_token, channels[Math.floor((i * channels.length) / count)], `live ${i}`);
    await sleep(LIVE_EVERY_MS);
  }
  const page = await waitFor(
    'the live messages to settle',
    async () => {
      const seen = await window.run('return window.__benchSignIn');
      return Date.now() - seen.lastUpdate >= QUIET_MS && seen;
    },
    120_000,
    100,
  );
  const perUpdate = page.updates ? page.busyMs / page.updates : 0;
  console.log(
    `  then ${count} messages, one every ${LIVE_EVERY_MS} ms: ${page.updates} brelk://update events, ` +
      `the page's thread held ${perUpdate.toFixed(1)} ms per update`,
  );
}

async function signIn(rooms, messagesPerRoom) {
  const feed = await upToDateFeed();
  const lab = await ProgramLab.start(program, homeserver, null, {
    BRELK_UPDATE_URL: `http://127.0.0.1:${feed.address().port}/latest.json`,
    ...gstRegistry,
  });
  try {
    const seedStarted = Date.now();
    const { servers, channels } = await seedRooms(lab.homeserver, 'carol', password, rooms, {
      channelsPerServer: CHANNELS_PER_SERVER,
      messagesPerRoom,
      madeHere: MADE_HERE,
    });
    const seeded = (Date.now() - seedStarted) / 1000;
    const window = await lab.open();
    const driverPid = lab.lab.children.at(-1).pid;
    await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
    await window.type('[data-mode=login] input[name=user]', 'carol');
    await window.type('[data-mode=login] input[name=password]', password);
    await window.run(WATCH_PAGE);

    const peaks = new Map();
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        for (const { pid, name } of programProcesses(driverPid)) {
          try {
            const key = `${name} (${pid})`;
            peaks.set(key, Math.max(peaks.get(key) ?? 0, pssKiB(pid)));
          } catch {
            // ended meanwhile
          }
        }
        await sleep(100);
      }
    })();

    const cpuBefore = new Map(programProcesses(driverPid).map(({ pid }) => [pid, cpuTicks(pid)]));
    const clicked = Date.now();
    await window.clickText('Sign in');
    let allShown = 0;
    let page = { updates: 0, lastUpdate: 0, worstCall: 0, worstCallName: '', calls: {}, slowest: {}, servers: 0, busyMs: 0, repeats: 0, repeatRevs: [] };
    let settledInTime = true;
    await waitFor(
      'the signed-in page to settle',
      async () => {
        page = await window.run(`return { ...window.__benchSignIn,
          servers: document.querySelectorAll('.brelk-rail [data-server]').length }`);
        if (!allShown && page.servers >= servers) allShown = Date.now();
        return allShown && page.lastUpdate && Date.now() - page.lastUpdate >= QUIET_MS;
      },
      SETTLE_LIMIT_MS,
      100,
    ).catch(() => (settledInTime = false));
    sampling = false;
    await sampler;
    const cpu = programProcesses(driverPid).map(
      ({ pid, name }) => `${name} ${((cpuTicks(pid) - (cpuBefore.get(pid) ?? 0)) / 100).toFixed(1)} s`,
    );
    const seconds = (at) => ((at - clicked) / 1000).toFixed(2);
    const shown = allShown ? `${seconds(allShown)} s after "Sign in"` : `not within ${SETTLE_LIMIT_MS / 1000} s`;
    const settled = settledInTime
      ? `settled ${seconds(Math.max(allShown, page.lastUpdate))} s`
      : `not settled within ${SETTLE_LIMIT_MS / 1000} s (${page.servers} servers shown)`;
    console.log(
      `${rooms} rooms (${servers} servers, ${messagesPerRoom} messages a room, ` +
        `${MADE_HERE ? 'with the levels this program gives its rooms' : "with the homeserver's levels"}, seeded in ${seeded.toFixed(1)} s): ` +
        `every server shown ${shown}, ${settled}; ` +
        `${page.updates} brelk://update events (${page.repeats} equal to the record before but for the revision` +
        `${page.repeats ? ': ' + page.repeatRevs.slice(0, 8).join(', ') : ''}); worst command round trip ${page.worstCall} ms ` +
        `(${page.worstCallName || 'none'})`,
    );
    const calls = Object.entries(page.calls).sort((a, b) => b[1] - a[1]);
    const total = calls.reduce((sum, [, count]) => sum + count, 0);
    console.log(`  ${total} commands: ${calls.slice(0, 8).map(([name, count]) => `${name} ${count}`).join(', ')}`);
    const slowest = Object.entries(page.slowest).sort((a, b) => b[1] - a[1]).slice(0, 4);
    console.log(`  slowest round trips: ${slowest.map(([name, ms]) => `${name} ${ms} ms`).join(', ')}`);
    for (const [process, kib] of peaks) console.log(`  peak ${(kib / 1024).toFixed(1)} MB PSS: ${process}`);
    console.log(`  CPU until settled: ${cpu.join(', ')}; the page's thread held ${(page.busyMs / 1000).toFixed(2)} s`);
    await liveMessages(window, lab.homeserver, channels);
    await lab.close(window);
  } finally {
    await lab.stop();
    feed.close();
  }
}

const gstRegistry = benchGstRegistry();
for (const rooms of roomsArg.split(',').map(Number)) await signIn(rooms, Number(messagesArg));
