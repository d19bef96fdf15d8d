// The running program at rest: signs carol of the homeserver double in through the real window with
// her account grown to `rooms` rooms (servers of nine channels each), then starts the program again with
// the saved session, as most starts are, and prints how long the page, the main window and the rooms took
// to show (counted from the program's own process start), with the steps on the way to the main window,
// and the CPU its processes used in each 10 s since that start while it rests (how soon it comes to rest).
// Once the program is idle it prints the memory (PSS beside private, the part no other process shares)
// of each of its processes, their total and the CPU they used at rest. The floor under these figures, a
// GTK window with one web view and nothing of ours (brelk_webview_floor), is measured in turns with the
// program in the same run: `turns` restarts, each followed by the floor, then the two side by side.
// Private memory also counts the pages of shared libraries no other process maps at that moment, so it
// moves with whatever else runs on the machine; the anonymous part beside it (heaps, the script engine's
// memory) is the page's own and steadier.
// With 0 rooms the program is measured signed out.
// The update feed answers that the program is up to date, as it does for most starts; BENCH_FEED=unreachable
// measures a start whose update check cannot reach the feed instead.
// Usage (under dbus-run-session, like the window tests):
//   node bench/program/idle_memory.mjs <program> <homeserver double> [rooms = 500] [rest seconds = 20]
//        [turns = 2] [floor = the brelk_webview_floor of the program's build]
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { ProgramLab } from '../../web/tests/e2e/program.mjs';
import { sleep, waitFor } from '../../web/tests/support/processes.mjs';
import {
  anonymousKiB, cpuTicks, largestMappings, privateKiB, processAgeSeconds, processStartEpochMs, processStartSeconds,
  programProcesses, pssKiB, seedRooms, upToDateFeed,
} from './account_and_processes.mjs';

const [program, homeserver, roomsArg = '500', restArg = '20', turnsArg = '2', floorArg] = process.argv.slice(2);
if (!program || !homeserver) {
  console.error('usage: node idle_memory.mjs <program> <homeserver double> [rooms] [rest seconds] [turns] [floor]');
  process.exit(2);
}
const rooms = Number(roomsArg);
const restSeconds = Number(restArg);
const turns = Math.max(1, Number(turnsArg));
const floorProgram = floorArg ?? join(dirname(program), '..', 'bench', 'program', 'brelk_webview_floor');
if (!existsSync(floorProgram)) {
  console.error(`no floor program at ${floorProgram}: build brelk_webview_floor or name it`);
  process.exit(2);
}
const CHANNELS_PER_SERVER = 9;

const feedReachable = process.env.BENCH_FEED !== 'unreachable';
const feed = feedReachable ? await upToDateFeed() : null;
// BENCH_ENV ("NAME=value,...") is given to the program, to compare settings of the run time.
const programEnv = {
  ...(feed ? { BRELK_UPDATE_URL: `http://127.0.0.1:${feed.address().port}/latest.json` } : {}),
  ...Object.fromEntries(
    (process.env.BENCH_ENV ?? '').split(',').filter(Boolean).map((pair) => pair.split(/=(.*)/s).slice(0, 2)),
  ),
};

/** The kind of a measured process, for the side-by-side lines. */
const kindOf = (name) => (name.startsWith('WebKitWebProces') ? 'web' : name.startsWith('WebKitNetworkP') ? 'network' : 'ui');

/** Memory of `processes` now, printed one line each; with `cpuFrom` (ticks at the start of `seconds`)
 *  also the CPU they used since. Returns the figures by kind. */
function measureMemory(label, processes, cpuFrom = null, seconds = 0) {
  const kinds = {};
  for (const { pid, name } of processes) {
    const pss = pssKiB(pid);
    const unique = privateKiB(pid);
    const kind = kindOf(name);
    const anonymous = anonymousKiB(pid);
    kinds[kind] ??= { pss: 0, unique: 0, anonymous: 0 };
    kinds[kind].pss += pss;
    kinds[kind].unique += unique;
    kinds[kind].anonymous += anonymous;
    const cpu = cpuFrom ? `, ${(((cpuTicks(pid) - cpuFrom.get(pid)) / 100 / seconds) * 100).toFixed(2)}% of one core at rest` : '';
    console.log(
      `${label} ${name} (${pid}): ${(pss / 1024).toFixed(1)} MB PSS (${(unique / 1024).toFixed(1)} MB private, ` +
        `${(anonymous / 1024).toFixed(1)} MB anonymous), ${readdirSync(`/proc/${pid}/task`).length} threads${cpu}`,
    );
    if (process.env.BENCH_MAPPINGS) {
      for (const [mapping, kib] of largestMappings(pid, Number(process.env.BENCH_MAPPINGS))) {
        console.log(`  ${(kib / 1024).toFixed(1)} MB ${mapping}`);
      }
    }
  }
  kinds.all = Object.values(kinds).reduce(
    (sum, k) => ({ pss: sum.pss + k.pss, unique: sum.unique + k.unique, anonymous: sum.anonymous + k.anonymous }),
    { pss: 0, unique: 0, anonymous: 0 },
  );
  return kinds;
}

/** Counts, from now on, what the program and the page say to each other and the page's timers. */
async function countTraffic(window) {
  await window.run(`
    const shell = window.__BRELK__;
    const counts = (window.__benchEvents = {});
    const emit = shell.emit.bind(shell);
    shell.emit = (name, payload) => {
      counts[name] = (counts[name] ?? 0) + 1;
      return emit(name, payload);
    };
    const calls = (window.__benchCalls = {});
    const fetchIt = window.fetch.bind(window);
    window.fetch = (input, init) => {
      const url = String(input?.url ?? input);
      if (url.startsWith('ipc:')) calls[url.split('/').pop()] = (calls[url.split('/').pop()] ?? 0) + 1;
      return fetchIt(input, init);
    };
    const timers = (window.__benchTimers = { frames: 0, timeouts: {}, intervals: {} });
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => raf((t) => { timers.frames++; callback(t); });
    const where = () => (new Error().stack ?? '').split(String.fromCharCode(10))[2]?.trim() ?? '?';
    const setT = window.setTimeout.bind(window);
    window.setTimeout = (callback, ms, ...rest) => {
      const at = where() + ' ' + ms;
      return setT(() => { timers.timeouts[at] = (timers.timeouts[at] ?? 0) + 1; if (typeof callback === 'function') callback(...rest); }, ms);
    };
    const setI = window.setInterval.bind(window);
    window.setInterval = (callback, ms, ...rest) => {
      const at = where() + ' ' + ms;
      return setI(() => { timers.intervals[at] = (timers.intervals[at] ?? 0) + 1; if (typeof callback === 'function') callback(...rest); }, ms);
    };`);
}

const servers = Math.ceil(rooms / (CHANNELS_PER_SERVER + 1));
const roomsShown = `return document.querySelectorAll('.brelk-rail [data-server]').length >= ${servers}`;

/** Starts the program, and prints how long its page, its main window and (signed in) its rooms took. */
async function startAndTime(lab, label) {
  const started = Date.now();
  const window = await lab.open();
  const pageShown = Date.now();
  const driverPid = lab.lab.drivers.get(lab.driver).pid;
  const findProgram = () => programProcesses(driverPid).find((p) => p.name.startsWith('zorv-brelk'))?.pid;
  await waitFor('the program process', () => findProgram() !== undefined, 10_000);
  const programPid = findProgram();
  const pageReadyAge = processAgeSeconds(programPid);
  // The main window is shown after the splash: its page sees itself visible from then on.
  await window.until('the main window shown', 'return document.visibilityState === "visible"', 30_000, 20);
  const mainShownAge = processAgeSeconds(programPid);
  // Where the time to the main window goes: the web view's processes start, then the main page's
  // navigation, its parsed document, its load and its first paint (the page's own clock).
  const programStart = processStartSeconds(programPid);
  const webProcessStarts = programProcesses(driverPid)
    .filter((p) => !p.name.startsWith('zorv-brelk'))
    .flatMap((p) => {
      try {
        return [`${p.name} ${(processStartSeconds(p.pid) - programStart).toFixed(2)} s`];
      } catch {
        return []; // a passing process, gone meanwhile
      }
    });
  const page = await window.run(`const navigation = performance.getEntriesByType('navigation')[0];
    const paint = performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint');
    return { origin: performance.timeOrigin, parsed: navigation?.domInteractive, loaded: navigation?.loadEventEnd,
             painted: paint?.startTime, marks: performance.getEntriesByType('mark').map((m) => m.name + ' ' + (m.startTime / 1000).toFixed(3)) };`);
  console.log(`${label} page marks (s after the navigation): ${page.marks.join(', ')}`);
  const navigationAge = (page.origin - processStartEpochMs(programPid)) / 1000;
  // The web view paints nothing while its window is hidden: its first paint is when the main window showed
  // its page, which the WebDriver's own start can hide from the polls above.
  const paintedAge = page.painted === undefined ? undefined : navigationAge + page.painted / 1000;
  const after = (ms) => (ms === undefined ? '?' : `+${(ms / 1000).toFixed(2)} s`);
  let shown = '';
  if (label !== 'first start' && rooms > 0) {
    await window.until(`${servers} servers in the rail`, roomsShown, 120_000, 20).catch(async (error) => {
      const page = await window.run('return document.body.innerText').catch(() => null);
      if (page) console.error(`${label}: the page showed:\n${page.slice(0, 2000)}`);
      throw error;
    });
    shown = `, rooms shown ${processAgeSeconds(programPid).toFixed(2)} s`;
  }
  console.log(
    `${label}: page shown ${((pageShown - started) / 1000).toFixed(2)} s after start; since the program's process started: ` +
      `page ready ${pageReadyAge.toFixed(2)} s, main window shown ${mainShownAge.toFixed(2)} s ` +
      `(first painted ${paintedAge === undefined ? '?' : paintedAge.toFixed(2)} s)${shown} ` +
      `(update feed ${feedReachable ? 'up to date' : 'unreachable'})`,
  );
  console.log(
    `${label} on the way: ${webProcessStarts.join(', ')}; the main page's navigation ${navigationAge.toFixed(2)} s, ` +
      `parsed ${after(page.parsed)}, loaded ${after(page.loaded)}, first paint ${after(page.painted)}`,
  );
  return { window, driverPid, mainShownAge };
}

/** Waits until `processes` have ended (a web view's processes outlive their program for a moment),
 *  so that the next measurement shares no pages with them; those left after 15 s are killed. */
async function awaitEnded(processes) {
  const alive = (pid) => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  try {
    await waitFor('the measured processes to end', () => processes.every(({ pid }) => !alive(pid)), 15_000);
  } catch {
    for (const { pid, name } of processes.filter(({ pid }) => alive(pid))) {
      console.log(`${name} (${pid}) still ran 15 s after its program ended: killed`);
      process.kill(pid, 'SIGKILL');
    }
  }
}

/** Ends the program of `window` and waits for its processes to end. */
async function closeProgram(lab, window, driverPid) {
  const processes = programProcesses(driverPid);
  await lab.close(window);
  await awaitEnded(processes);
}

/** The CPU of the program's processes (by kind, % of one core) in each 10 s since the program's start
 *  that ends within `seconds` from now: how soon after a start the program comes to rest. */
async function cpuByTenSeconds(driverPid, seconds) {
  const program = programProcesses(driverPid).find((p) => p.name.startsWith('zorv-brelk'));
  if (!program) return [];
  const ticksByKind = () => {
    const kinds = {};
    for (const { pid, name } of programProcesses(driverPid)) {
      try {
        kinds[kindOf(name)] = (kinds[kindOf(name)] ?? 0) + cpuTicks(pid);
      } catch {
        // ended meanwhile
      }
    }
    return kinds;
  };
  const lines = [];
  const ends = processAgeSeconds(program.pid) + seconds;
  let before = {};  // at the start, nothing ran yet
  for (let at = 10; at <= ends; at += 10) {
    const age = processAgeSeconds(program.pid);
    if (at > age) await sleep((at - age) * 1000);
    else if (at + 10 <= age) continue;  // already past: this window was not watched
    const now = ticksByKind();
    const from = at - 10;
    const share = Object.entries(now).map(([kind, ticks]) => `${kind} ${((ticks - (before[kind] ?? 0)) / 10).toFixed(1)}%`);
    lines.push(`${from}–${at} s ${Object.keys(before).length || from === 0 ? share.join(', ') : '(not watched from its start)'}`);
    before = now;
  }
  return lines;
}

/** The program at rest after a start with the saved session. */
async function measureOurs(lab, turn) {
  const label = `ours, turn ${turn}`;
  const { window, driverPid, mainShownAge } = await startAndTime(lab, label);
  await countTraffic(window);
  // BENCH_HIDE (selectors, comma-separated) hides parts of the page during the rest, to find what works.
  if (process.env.BENCH_HIDE) {
    await window.run(`for (const el of document.querySelectorAll(arguments[0])) el.style.display = 'none';`, process.env.BENCH_HIDE);
  }
  const windows = cpuByTenSeconds(driverPid, restSeconds);
  await sleep(restSeconds * 1000);
  console.log(`${label} CPU in each 10 s since the program's start: ${(await windows).join('; ')}`);
  const processes = programProcesses(driverPid);
  const before = new Map(processes.map((p) => [p.pid, cpuTicks(p.pid)]));
  await window.run(`
    for (const key of Object.keys(window.__benchEvents)) delete window.__benchEvents[key];
    for (const key of Object.keys(window.__benchCalls)) delete window.__benchCalls[key];
    window.__benchTimers.frames = 0;
    window.__benchTimers.timeouts = {};
    window.__benchTimers.intervals = {};`);
  const measureSeconds = 10;
  await sleep(measureSeconds * 1000);
  const memory = measureMemory(label, processes, before, measureSeconds);
  const events = await window.run('return window.__benchEvents');
  const calls = await window.run('return window.__benchCalls');
  const animations = await window.run(`return document.getAnimations()
    .filter((a) => a.playState === 'running')
    .map((a) => (a.animationName ?? 'animation') + ' on ' + (a.effect?.target?.className?.baseVal ?? a.effect?.target?.className ?? '?'))`);
  console.log(`${label} running animations: ${JSON.stringify(animations)}`);
  console.log(`${label} timers at rest: ${JSON.stringify(await window.run('return window.__benchTimers'))}`);
  console.log(`${label} in ${measureSeconds} s at rest: events ${JSON.stringify(events)}, commands ${JSON.stringify(calls)}`);
  await closeProgram(lab, window, driverPid);
  return { memory, mainShownAge };
}

/** The floor at rest, at the same display and for as long as the program rested. */
async function measureFloor(lab, turn) {
  const floor = lab.lab.spawn(floorProgram, [String(restSeconds + 10 + 30)], {
    env: { ...process.env, ...lab.env },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  let processes = [];
  try {
    await sleep((restSeconds + 10) * 1000);
    processes = [{ pid: floor.pid, name: 'floor' }, ...programProcesses(floor.pid, /^$/)];
    return measureMemory(`floor, turn ${turn}`, processes);
  } finally {
    process.kill(floor.pid, 'SIGTERM');
    await new Promise((resolve) => (floor.exitCode !== null ? resolve() : floor.once('exit', resolve)));
    await awaitEnded(processes);
  }
}

const mb = (kib) => `${(kib / 1024).toFixed(1)}`;
const lab = await ProgramLab.start(program, homeserver, null, programEnv);
try {
  if (rooms > 0) await seedRooms(lab.homeserver, 'carol', process.env.BRELK_DEMO_PASSWORD ?? 'demo', rooms);
  const { window, driverPid } = await startAndTime(lab, 'first start');
  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  if (rooms > 0) {
    await window.type('[data-mode=login] input[name=user]', 'carol');
    await window.type('[data-mode=login] input[name=password]', process.env.BRELK_DEMO_PASSWORD ?? 'demo');
    const signInClicked = Date.now();
    await window.clickText('Sign in');
    await window.until(`${servers} servers in the rail`, roomsShown, 600_000);
    console.log(`signed in: rooms shown ${((Date.now() - signInClicked) / 1000).toFixed(2)} s after "Sign in"`);
  }
  await closeProgram(lab, window, driverPid);

  const results = [];
  for (let turn = 1; turn <= turns; turn++) {
    const ours = await measureOurs(lab, turn);
    const floor = await measureFloor(lab, turn);
    results.push({ ours, floor });
  }
  for (const [i, { ours, floor }] of results.entries()) {
    const side = (kind) =>
      `${kind} ${mb(ours.memory[kind]?.pss ?? 0)} / ${mb(ours.memory[kind]?.unique ?? 0)} against ` +
      `${mb(floor[kind]?.pss ?? 0)} / ${mb(floor[kind]?.unique ?? 0)}`;
    console.log(
      `turn ${i + 1}, ${rooms} rooms ${rooms > 0 ? 'with the saved session' : 'signed out'}, MB PSS / private, ours against the floor: ` +
        `${['all', 'ui', 'web', 'network'].map(side).join('; ')}; web process ${mb((ours.memory.web?.pss ?? 0) - (floor.web?.pss ?? 0))} MB PSS ` +
        `(${mb((ours.memory.web?.unique ?? 0) - (floor.web?.unique ?? 0))} MB private, ` +
        `${mb((ours.memory.web?.anonymous ?? 0) - (floor.web?.anonymous ?? 0))} MB anonymous) above the floor's; main window shown ${ours.mainShownAge.toFixed(2)} s`,
    );
  }
} finally {
  await lab.stop();
  feed?.close();
}
