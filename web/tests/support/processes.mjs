// Processes the window tests start around the real program: a private X display, the
// keyring, the homeserver double and the WebDriver service. Each is started in its own
// process group so that `stopAll` ends it with everything it spawned.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** How long a wait for work under way may take before a test gives up. A wait ends as soon as what it
 * waits for is there; this bound only ends a run that is stuck, and a machine busy with other tests
 * stretches every step of the programs many times over, so it is generous. */
export const PATIENCE_MS = 120_000;

/** Polls `probe` until it yields a truthy value; throws with `what` after `timeoutMs`. */
export async function waitFor(what, probe, timeoutMs = PATIENCE_MS, everyMs = 200) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${describe(last)})`);
    await sleep(everyMs);
  }
}

const describe = (value) => (value instanceof Error ? value.message : JSON.stringify(value));

/** A scratch folder, the processes started in it, and their end. */
export class Lab {
  constructor(prefix) {
    this.work = mkdtempSync(join(tmpdir(), prefix));
    this.children = [];
    this.drivers = new Map();
  }

  /** Starts a command in its own process group and keeps it for `stopAll`. */
  spawn(command, args, options = {}) {
    const child = spawn(command, args, { detached: true, ...options });
    this.children.push(child);
    return child;
  }

  /** Ends every process group this lab started, then removes its folder. */
  async stopAll() {
    for (const child of this.children.reverse()) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    this.children = [];
    for (let i = 0; i < 20; i++) {
      try {
        rmSync(this.work, { recursive: true, force: true });
        break;
      } catch {
        await sleep(250); // a session service may still be letting go of its files
      }
    }
  }

  /** An X display of its own; with `framebuffer` the screen is also a file in the scratch folder. */
  async startDisplay({ framebuffer = false } = {}) {
    const displayFile = join(this.work, 'display');
    const fd = openSync(displayFile, 'w');
    const args = ['-displayfd', '3', '-screen', '0', '1400x900x24', '-nolisten', 'tcp'];
    if (framebuffer) args.push('-fbdir', this.work);
    this.spawn('Xvfb', args, { stdio: ['ignore', 'ignore', 'ignore', fd] });
    closeSync(fd);
    const text = await waitFor('Xvfb', () => readFileSync(displayFile, 'utf8').trim(), PATIENCE_MS, 50);
    return `:${text}`;
  }

  /** A home folder with its XDG folders, as the program's environment. */
  home(name = 'home') {
    const home = join(this.work, name);
    const env = {
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
    };
    for (const folder of Object.values(env)) mkdirSync(folder, { recursive: true });
    return env;
  }

  /** The program's environment on `display`: a home of its own, no tray, no reachable update feed. */
  programEnv(display, homeName = 'home') {
    return {
      ...this.home(homeName),
      DISPLAY: display,
      BRELK_NO_TRAY: '1',
      BRELK_UPDATE_URL: 'http://127.0.0.1:9/brelk-updates/latest.json',
      ASAN_OPTIONS: 'detect_leaks=0',
    };
  }

  /** An unlocked gnome-keyring on the current session bus, storing in `env`'s data folder. */
  async startKeyring(env) {
    const keyring = spawn('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
      env: { ...process.env, ...env },
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    keyring.stdin.end('\n');
    let out = '';
    keyring.stdout.on('data', (chunk) => (out += chunk));
    await new Promise((resolve) => keyring.on('exit', resolve)); // the daemon forks and the starter exits
    const control = /GNOME_KEYRING_CONTROL=(.*)/.exec(out)?.[1];
    return control ? { GNOME_KEYRING_CONTROL: control } : {};
  }

  /** A D-Bus session bus of its own (for a second program with its own keyring and instance name). */
  async startSessionBus() {
    const bus = this.spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    bus.stdout.on('data', (chunk) => (out += chunk));
    return waitFor('a session bus', () => /^(unix:\S+)/m.exec(out)?.[1], PATIENCE_MS, 50);
  }

  /** The media-server double on a free loopback port; resolves to its address and its API secret. */
  async startMediaServer(program) {
    const secret = randomBytes(24).toString('hex');
    const server = this.spawn(program, [], {
      env: { ...process.env, BRELK_MEDIASERVER_SECRET: secret },
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    let out = '';
    server.stdout.on('data', (chunk) => (out += chunk));
    const url = await waitFor('the media-server double', () => /^(ws:\/\/\S+)/m.exec(out)?.[1], PATIENCE_MS, 50);
    let answered = 0;
    /** Runs one of the double's test hooks (a line of testing/mediaserver/control_line.h) and waits for its
     * answer. */
    const control = async (line) => {
      server.stdin.write(`${line}\n`);
      const answer = await waitFor(`the double's answer to "${line}"`, () => {
        const answers = out.split('\n').filter((l) => l.startsWith('ok: ') || l.startsWith('error: '));
        return answers.length > answered && answers[answered];
      }, PATIENCE_MS, 50);
      answered++;
      if (answer !== `ok: ${line}`) throw new Error(`the media-server double answered "${answer}" to "${line}"`);
    };
    return { url, secret, control };
  }

  /** The homeserver double with its demo world on a free loopback port (or `port`); resolves to its base
   * URL. With `media`, its call token service sends members to that media-server double; with `worldFile`
   * it keeps its world in that file, as the run command's double does. */
  async startHomeserver(program, media = null, { port = 0, worldFile = null } = {}) {
    const args = ['--port', String(port), ...(media ? ['--media-url', media.url] : [])];
    if (worldFile) args.push('--world-file', worldFile);
    const env = { ...process.env, ...(media ? { BRELK_MEDIASERVER_SECRET: media.secret } : {}) };
    const server = this.spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    server.stderr.on('data', (chunk) => (err += chunk));
    const url = await waitFor('the homeserver double', () => /listening on (http:\/\/[\d.:]+)/.exec(err)?.[1], PATIENCE_MS, 50);
    this.homeserverProcess = server;
    return url;
  }

  /** Ends the homeserver double as the run command's end does (SIGTERM) and waits until it has gone. */
  async stopHomeserver() {
    const server = this.homeserverProcess;
    this.homeserverProcess = null;
    if (!server || server.exitCode !== null || server.signalCode !== null) return;
    const ended = new Promise((resolve) => server.once('exit', resolve));
    process.kill(-server.pid, 'SIGTERM');
    await ended;
    this.children = this.children.filter((child) => child !== server);
  }

  /** WebKit's WebDriver service on a free loopback port, with `env` for the programs it starts. */
  async startDriver(env) {
    const port = await freePort();
    const driver = this.spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    const base = `http://127.0.0.1:${port}`;
    this.drivers.set(base, driver);
    await waitFor('the WebDriver service', async () => (await fetch(`${base}/status`)).ok, PATIENCE_MS, 100);
    return base;
  }

  /** Ends the WebDriver service at `base` with the program it started. */
  stopDriver(base) {
    const driver = this.drivers.get(base);
    this.drivers.delete(base);
    this.children = this.children.filter((child) => child !== driver);
    try {
      process.kill(-driver.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}
