// The running program at rest: signs carol of the homeserver double in through the real window with
// her account grown to `rooms` rooms (servers of nine channels each), waits until the program is idle
// and prints the memory (PSS) of each of its processes, their total, the CPU they used at rest, and how
// long the page, the main window and the signed-in view took to show (counted from the program's own
// process start too), with the steps on the way to the main window. With 0 rooms the program is measured signed out.
// The floor under these figures, a GTK window with one web view and nothing of ours, is printed by
// build/release/bench/program/brelk_webview_floor.
// The update feed answers that the program is up to date, as it does for most starts; BENCH_FEED=unreachable
// measures a start whose update check cannot reach the feed instead.
// Usage (under dbus-run-session, like the window tests):
//   node bench/program/idle_memory.mjs <program> <homeserver double> [rooms = 500] [rest seconds = 20]
import { readdirSync } from 'node:fs';
import { ProgramLab } from '../../web/tests/e2e/program.mjs';
import { sleep, waitFor } from '../../web/tests/support/processes.mjs';
import {
  anonymousKiB, cpuTicks, largestMappings, privateKiB, processAgeSeconds, processStartEpochMs, processStartSeconds,
  programProcesses, pssKiB, seedRooms, upToDateFeed,
} from './account_and_processes.mjs';

const [program, homeserver, roomsArg = '500', restArg = '20'] = process.argv.slice(2);
if (!program || !homeserver) {
  console.error('usage: node idle_memory.mjs <program> <homeserver double> [rooms] [rest seconds]');
  process.exit(2);
}
const rooms = Number(roomsArg);
const restSeconds = Number(restArg);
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
const lab = await ProgramLab.start(program, homeserver, null, programEnv);
try {
  if (rooms > 0) {
    await seedRooms(lab.homeserver, 'carol', process.env.BRELK_DEMO_PASSWORD ?? 'demo', rooms, {
      channelsPerServer: CHANNELS_PER_SERVER,
    });
  }
  const started = Date.now();
  const window = await lab.open();
  const pageShown = Date.now();
  const driverPid = lab.lab.children.at(-1).pid;
  const findProgram = () => programProcesses(driverPid).find((p) => p.name.startsWith('zorv-brelk'))?.pid;
  await waitFor('the program process', () => findProgram() !== undefined, 10_000);
  const programPid = findProgram();
  const pageReadyAge = processAgeSeconds(programPid);
  // The main window is shown after the splash: its page sees itself visible from then on.
  await waitFor('the main window shown', () => window.run('return document.visibilityState === "visible"'), 30_000, 20);
  const mainShownAge = processAgeSeconds(programPid);
  // Where the time to the main window goes: the web view's processes start, then the main page's
  // navigation, its parsed document, its load and its first paint (the page's own clock).
  const programStart = processStartSeconds(programPid);
  const webProcessStarts = programProcesses(driverPid)
    .filter((p) => !p.name.startsWith('zorv-brelk'))
    .map((p) => `${p.name} ${(processStartSeconds(p.pid) - programStart).toFixed(2)} s`);
  const page = await window.run(`const navigation = performance.getEntriesByType('navigation')[0];
    const paint = performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint');
    return { origin: performance.timeOrigin, parsed: navigation?.domInteractive, loaded: navigation?.loadEventEnd,
             painted: paint?.startTime };`);
  const navigationAge = (page.origin - processStartEpochMs(programPid)) / 1000;
  const after = (ms) => (ms === undefined ? '?' : `+${(ms / 1000).toFixed(2)} s`);
  // What the program and the page say to each other, and the page's timers: counted from here, reset
  // when the rest begins.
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

  await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  let signedIn = 'signed out';
  if (rooms > 0) {
    await window.type('[data-mode=login] input[name=user]', 'carol');
    await window.type('[data-mode=login] input[name=password]', process.env.BRELK_DEMO_PASSWORD ?? 'demo');
    const signInClicked = Date.now();
    await window.clickText('Sign in');
    const servers = Math.ceil(rooms / (CHANNELS_PER_SERVER + 1));
    await window.until(
      `${servers} servers in the rail`,
      `return document.querySelectorAll('.brelk-rail [data-server]').length >= ${servers}`,
      600_000,
    );
    signedIn = `rooms shown ${((Date.now() - signInClicked) / 1000).toFixed(2)} s after "Sign in"`;
  }

  // BENCH_HIDE (selectors, comma-separated) hides parts of the page during the rest, to find what works.
  if (process.env.BENCH_HIDE) {
    await window.run(`for (const el of document.querySelectorAll(arguments[0])) el.style.display = 'none';`, process.env.BENCH_HIDE);
  }
  await sleep(restSeconds * 1000);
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
  const ticksPerSecond = 100;
  let total = 0;
  let programAlone = 0;
  for (const { pid, name } of processes) {
    const pss = pssKiB(pid);
    total += pss;
    if (name.startsWith('zorv-brelk')) programAlone = pss;
    const cpu = ((cpuTicks(pid) - before.get(pid)) / ticksPerSecond / measureSeconds) * 100;
    console.log(
      `${name} (${pid}): ${(pss / 1024).toFixed(1)} MB PSS (${(privateKiB(pid) / 1024).toFixed(1)} MB private, ` +
        `${(anonymousKiB(pid) / 1024).toFixed(1)} MB anonymous), ` +
        `${readdirSync(`/proc/${pid}/task`).length} threads, ${cpu.toFixed(2)}% of one core at rest`,
    );
    if (process.env.BENCH_MAPPINGS) {
      for (const [mapping, kib] of largestMappings(pid, Number(process.env.BENCH_MAPPINGS))) {
        console.log(`  ${(kib / 1024).toFixed(1)} MB ${mapping}`);
      }
    }
  }
  const events = await window.run('return window.__benchEvents');
  const calls = await window.run('return window.__benchCalls');
  const animations = await window.run(`return document.getAnimations()
    .filter((a) => a.playState === 'running')
    .map((a) => (a.animationName ?? 'animation') + ' on ' + (a.effect?.target?.className?.baseVal ?? a.effect?.target?.className ?? '?'))`);
  console.log(`running animations: ${JSON.stringify(animations)}`);
  console.log(`timers at rest: ${JSON.stringify(await window.run('return window.__benchTimers'))}`);
  console.log(`in ${measureSeconds} s at rest: events ${JSON.stringify(events)}, commands ${JSON.stringify(calls)}`);
  console.log(
    `idle with ${rooms} rooms: ${(total / 1024).toFixed(1)} MB PSS in ${processes.length} processes; ` +
      `program alone ${(programAlone / 1024).toFixed(1)} MB; ` +
      `page shown ${((pageShown - started) / 1000).toFixed(2)} s after start, ${signedIn}`,
  );
  console.log(
    `since the program's process started: page ready ${pageReadyAge.toFixed(2)} s, ` +
      `main window shown ${mainShownAge.toFixed(2)} s (update feed ${feedReachable ? 'up to date' : 'unreachable'})`,
  );
  console.log(
    `on the way: ${webProcessStarts.join(', ')}; the main page's navigation ${navigationAge.toFixed(2)} s, ` +
      `parsed ${after(page.parsed)}, loaded ${after(page.loaded)}, first paint ${after(page.painted)}`,
  );
  await lab.close(window);
} finally {
  await lab.stop();
  feed?.close();
}
