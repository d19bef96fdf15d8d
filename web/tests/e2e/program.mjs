// The real program in a lab of its own: display, session keyring, homeserver double and the
// WebDriver service that starts the program and drives its main window.
import { execFileSync } from 'node:child_process';
import { Lab, sleep, waitFor } from '../support/processes.mjs';
import { Browser, SessionNotStarted } from '../support/webdriver.mjs';

const APP_ID = 'org.zorv.brelk';
// Once the program is up, its session follows within moments even under a sanitizer on a loaded machine.
const SESSION_AFTER_UP_MS = 45_000;
const SESSION_STARTS = 3;

/** Runs `script` in the page, then loads the page again, with `search` as its query when given, and
 * waits for the new page. The old page stays a while after the navigation starts; it is marked, so
 * that the wait does not take it for the new one. */
export async function reloadPage(window, script, search) {
  await window.run(`${script}
    window.brelkOldPage = true;
    const search = ${JSON.stringify(search ?? null)};
    if (search === null || search === location.search) location.reload();
    else location.search = search;`);
  await window.until(
    'the page started again',
    'return !window.brelkOldPage && document.readyState === "complete" && !!document.querySelector(".brelk")',
  );
}

export class ProgramLab {
  /** Run under `dbus-run-session`: the keyring and the program's single-instance name live on that bus.
   * With `mediaserverProgram` the homeserver's calls go to a media-server double of the lab; with `world`
   * the homeserver double keeps its world where the run command keeps it, in the home's data folder. */
  static async start(program, homeserverProgram, mediaserverProgram = null, extraEnv = {}, { world = false } = {}) {
    const lab = new Lab('brelk-e2e-');
    const env = { ...lab.programEnv(await lab.startDisplay()), ...extraEnv };
    Object.assign(env, await lab.startKeyring(env));
    const media = mediaserverProgram ? await lab.startMediaServer(mediaserverProgram) : null;
    const homeserver = {
      program: homeserverProgram,
      media,
      worldFile: world ? `${env.XDG_DATA_HOME}/Zorv Brelk/demo-homeserver.json` : null,
    };
    env.BRELK_HOMESERVER = await lab.startHomeserver(homeserver.program, media, { worldFile: homeserver.worldFile });
    // The double is the maker's homeserver too: short links are looked up there.
    env.BRELK_LINK_SERVICE_URL = env.BRELK_HOMESERVER;
    const started = new ProgramLab(lab, program, env, await lab.startDriver(env));
    started.extraEnv = extraEnv;
    started.media = media;
    started.homeserverDouble = homeserver;
    return started;
  }

  /** Ends the homeserver double and starts it again at the same address (and on its world file, if it
   * keeps one), as a second run of the run command does. */
  async restartHomeserver() {
    await this.lab.stopHomeserver();
    const { program, media, worldFile } = this.homeserverDouble;
    const port = Number(new URL(this.homeserver).port);
    const url = await this.lab.startHomeserver(program, media, { port, worldFile });
    if (url !== this.homeserver) throw new Error(`the homeserver double came back at ${url}, not ${this.homeserver}`);
  }

  /** A second person at the same display and homeserver: a home, a session bus, a keyring and a
   * WebDriver service of their own, so that a second program runs beside the first. `env` is added to
   * the lab's environment for this person's program alone. */
  async person(name, env = {}) {
    const own = { ...this.extraEnv, ...env, ...this.lab.programEnv(this.env.DISPLAY, name) };
    own.DBUS_SESSION_BUS_ADDRESS = await this.lab.startSessionBus();
    Object.assign(own, await this.lab.startKeyring(own));
    own.BRELK_HOMESERVER = this.homeserver;
    const other = new ProgramLab(this.lab, this.program, own, await this.lab.startDriver(own));
    other.extraEnv = this.extraEnv;
    other.media = this.media;
    return other;
  }

  /** Runs a test hook of the lab's media-server double (see testing/mediaserver/control_line.h). */
  async mediaServer(line) {
    if (!this.media) throw new Error('the lab runs no media-server double');
    await this.media.control(line);
  }

  constructor(lab, program, env, driver) {
    this.lab = lab;
    this.program = program;
    this.env = env;
    this.driver = driver;
    this.extraEnv = {};
    this.media = null;
  }

  get homeserver() {
    return this.env.BRELK_HOMESERVER;
  }

  /** Starts the program and waits until its main window's page has loaded. */
  async open() {
    const browser = await this.startSession();
    this.window = browser;
    await browser.useWindow('index.html');
    await browser.until('the page', 'return document.readyState === "complete" && !!document.querySelector(".brelk")');
    return browser;
  }

  /** Changes the page's appearance preferences as a change in the settings does, so that this device's
   * settings win over the account's roaming copy that a later pull brings, and waits for the page to start
   * again with them. `search` replaces the page's query; without it the query stays. */
  async setAppearance(window, patch, search) {
    await this.setPreferences(window, 'appearance', patch, search);
  }

  /** Changes a section of the page's preferences as a settings change does (see setAppearance). */
  async setPreferences(window, section, patch, search) {
    await this.reloadPage(window, `const p = JSON.parse(localStorage.getItem('brelk.prefs') ?? '{}');
      p[${JSON.stringify(section)}] = { ...(p[${JSON.stringify(section)}] ?? {}), ...${JSON.stringify(patch)} };
      p.roamTs = Date.now();
      localStorage.setItem('brelk.prefs', JSON.stringify(p));`, search);
  }

  /** Runs `script` in the page, then loads the page again and waits for the new page (see reloadPage). */
  async reloadPage(window, script, search) {
    await reloadPage(window, script, search);
  }

  /** Turns on the buttons messages show under the mouse, which are off by default. */
  async showHoverButtons(window) {
    await this.setAppearance(window, { hoverBar: true });
  }

  /** Starts the program and signs `user` in through the window's sign-in form. */
  async openSignedIn(user, password, ready = '.brelk-rail [data-server]') {
    const window = await this.open();
    await window.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
    await window.type('[data-mode=login] input[name=user]', user);
    await window.type('[data-mode=login] input[name=password]', password);
    await window.clickText('Sign in');
    await window.until('the signed-in page', `return !!document.querySelector(${JSON.stringify(ready)})`);
    return window;
  }

  /** The WebDriver service picks the port of the program's inspector before the program binds it; when
   * another process takes that port in between, the program comes up but its session never starts. Such
   * a start is tried again with a fresh service. */
  async startSession() {
    for (let attempt = 1; ; attempt++) {
      const giveUp = new AbortController();
      const session = Browser.start(this.driver, this.program, giveUp.signal);
      const watch = this.#giveUpUnreachable(session, giveUp);
      try {
        return await session;
      } catch (error) {
        if (!(error instanceof SessionNotStarted) || attempt === SESSION_STARTS) throw error;
        console.error(`the program was not reachable (${error.message}); starting it again`);
        this.lab.stopDriver(this.driver);
        await waitFor('the program to end', () => !nameHasOwner(APP_ID, this.env));
        this.driver = await this.lab.startDriver(this.env);
      } finally {
        await watch;
      }
    }
  }

  /** Aborts `session` when the program has been up for a while without it. Counted from the program's
   * coming up, not from its start, which a busy machine stretches far more. */
  async #giveUpUnreachable(session, giveUp) {
    let settled = false;
    session.then(() => (settled = true), () => (settled = true));
    const up = await waitFor('the program to come up', () => settled || nameHasOwner(APP_ID, this.env)).catch(() => false);
    const deadline = Date.now() + SESSION_AFTER_UP_MS;
    while (up && !settled && Date.now() < deadline) await sleep(100);
    if (!settled) giveUp.abort(up ? `no session ${SESSION_AFTER_UP_MS} ms after the program came up` : 'the program did not come up');
  }

  /** Ends the program and waits until its single-instance name is free for the next start. */
  async close(browser) {
    await browser.quit();
    await waitFor('the program to end', () => !nameHasOwner(APP_ID, this.env));
  }

  /** Ends the program abruptly with `signal`, as a crash would, and waits until its single-instance name is
   * free. The WebDriver service lost its program with it: a fresh one serves the next start. */
  async crash(signal) {
    process.kill(programPid(this.env), signal);
    await waitFor('the program to end', () => !nameHasOwner(APP_ID, this.env));
    this.lab.stopDriver(this.driver);
    this.driver = await this.lab.startDriver(this.env);
  }

  /** The process id of the running program. */
  pid() {
    return programPid(this.env);
  }

  stop() {
    return this.lab.stopAll();
  }
}

/** The process that owns the program's single-instance name on the lab's session bus. */
function programPid(env) {
  const answer = execFileSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', APP_ID,
  ], { env: { ...process.env, ...env } }).toString();
  const pid = Number(/uint32 (\d+)/.exec(answer)?.[1]);
  if (!pid) throw new Error(`no process owns ${APP_ID}: ${answer}`);
  return pid;
}

function nameHasOwner(name, env) {
  const answer = execFileSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.NameHasOwner', name,
  ], { env: { ...process.env, ...env } }).toString();
  return answer.includes('true');
}

/** Thrown by a scenario that cannot run yet: the scenario ends with 77, which CTest reports as skipped. */
export class ScenarioSkipped extends Error {}

/** Runs `scenario` with a fresh lab and exits 0 on success, 77 when it was skipped, 1 with the reason
 * otherwise. */
export async function runScenario(name, scenario, { media = false, env = {}, world = false } = {}) {
  const [program, homeserverProgram, mediaserverProgram] = process.argv.slice(2);
  let lab;
  let code = 0;
  try {
    lab = await ProgramLab.start(program, homeserverProgram, media ? mediaserverProgram : null, env, { world });
    await scenario(lab);
    console.log(`${name}: passed`);
  } catch (error) {
    if (error instanceof ScenarioSkipped) {
      console.log(`${name}: skipped — ${error.message}`);
      await lab?.stop();
      process.exit(77);
    }
    console.error(`${name}: ${error.stack ?? error}`);
    const page = await lab?.window?.run('return document.body.innerText').catch(() => null);
    if (page) console.error(`${name}: the page showed:\n${page}`);
    code = 1;
  }
  await lab?.stop();
  process.exit(code);
}
