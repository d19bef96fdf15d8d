// The test lab's automation, with two programs of their own on one display: a name missing from the lab
// file is reported and nothing else happens; Alice and Bob sign in from the lab file, meet in the Lounge
// and each tries the screen share; a signed-in program without a call closes its main window after
// BRELK_TEST_CLOSE_AFTER and ends; and the settings self-test with a voice on the microphone passes and
// ends its program with 0, with silence fails and ends it with 1, each writing its report. Each step is read from the programs' standard error.
// Until the native share side is merged the share step reports "screen sharing is not available yet";
// the scenario accepts that or a started share, and says which it saw.
// Usage (under dbus-run-session, with the test sound server):
//   node test-lab.mjs <program> <homeserver double> <media-server double>
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Lab, PATIENCE_MS, waitFor } from '../support/processes.mjs';
import { toneWav } from '../support/wav.mjs';

const [program, homeserverProgram, mediaserverProgram] = process.argv.slice(2);

/** The Lounge's room id, as Alice's account sees it on the homeserver double. */
async function loungeId(homeserver) {
  const login = await (await fetch(`${homeserver}/_matrix/client/v3/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ type: 'm.login.password', identifier: { type: 'm.id.user', user: 'alice' }, password: 'demo' }),
  })).json();
  const auth = { authorization: `Bearer ${login.access_token}` };
  const sync = await (await fetch(`${homeserver}/_matrix/client/v3/sync?timeout=0`, { headers: auth })).json();
  const rooms = Object.entries(sync.rooms?.join ?? {});
  for (const [room, joined] of rooms) {
    const events = [...(joined.state?.events ?? []), ...(joined.timeline?.events ?? [])];
    if (events.some((e) => e.type === 'm.room.name' && e.content?.name === 'Lounge')) return room;
  }
  throw new Error(`no Lounge among ${rooms.length} rooms`);
}

/** A mono WAV at 48 kHz: a 440 Hz tone, or silence. */
function microphoneWav(seconds, loud) {
  return toneWav(seconds, loud ? 6000 : 0);
}

/** One program with a home, a session bus and a keyring of its own; its standard error is collected. */
async function startProgram(lab, display, name, args, extraEnv = {}) {
  const env = { ...process.env, ...lab.programEnv(display, name), BRELK_NO_SPLASH: '1', BRELK_AUDIO: 'tone:440', ...extraEnv };
  env.DBUS_SESSION_BUS_ADDRESS = await lab.startSessionBus();
  Object.assign(env, await lab.startKeyring(env));
  const child = lab.spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const run = { child, err: '', code: null };
  child.stderr.on('data', (chunk) => (run.err += chunk));
  child.on('exit', (code) => (run.code = code));
  run.lines = () => run.err.split('\n').filter((l) => l.startsWith('brelk: ') || l.startsWith('lab: '));
  run.line = (start, ms = PATIENCE_MS) => waitFor(`${name}: a line beginning "${start}"`, () => run.lines().find((l) => l.startsWith(start)), ms);
  return run;
}

let lab;
let code = 0;
let runs = [];
try {
  lab = new Lab('brelk-lab-');
  const display = await lab.startDisplay();
  const media = await lab.startMediaServer(mediaserverProgram);
  const homeserver = await lab.startHomeserver(homeserverProgram, media);
  const room = await loungeId(homeserver);
  const credentials = join(lab.work, 'credentials.json');
  writeFileSync(credentials, JSON.stringify({
    homeserver, livekit: null, registration_secret: null,
    accounts: { alice: { password: 'demo', user_id: '@alice:localhost' }, bob: { password: 'demo' } },
  }));
  const labEnv = { BRELK_LAB_CREDENTIALS: credentials };

  // A name the lab file does not hold: one line, no sign-in.
  const carol = await startProgram(lab, display, 'carol', ['--lab-login', '@alice:localhost'], labEnv);
  runs.push(carol);
  await carol.line('lab: no account @alice:localhost');

  // Two programs meet in the Lounge and try the share.
  const people = {};
  for (const name of ['alice', 'bob']) {
    people[name] = await startProgram(lab, display, name, ['--lab-login', name, '--lab-voice', room, '--lab-share'], labEnv);
    runs.push(people[name]);
  }
  for (const [name, run] of Object.entries(people)) {
    const signedIn = await run.line('brelk: logged in as ');
    if (!new RegExp(`^brelk: logged in as ${name} device \\S+$`).test(signedIn)) throw new Error(`unexpected line: ${signedIn}`);
    const joined = await run.line('brelk: voice join');
    if (joined !== 'brelk: voice joined') throw new Error(`${name} did not join: ${joined}`);
    const share = await run.line('brelk: screen share ');
    if (share !== 'brelk: screen share started' && share !== 'brelk: screen share failed: screen sharing is not available yet') {
      throw new Error(`${name}: unexpected share line: ${share}`);
    }
    console.log(`test-lab: ${name}: ${share}`);
    if (run.lines().some((l) => l.startsWith('brelk: login failed'))) throw new Error(`${name}: ${run.lines().join(' | ')}`);
  }
  const carolLines = carol.lines();
  if (carolLines.some((l) => l.startsWith('brelk: logged in'))) throw new Error(`carol signed in: ${carolLines.join(' | ')}`);

  // Signed in without a call: the main window closes after the given seconds and the program ends.
  const timed = await startProgram(lab, display, 'timed', ['--lab-login', 'alice'], { ...labEnv, BRELK_TEST_CLOSE_AFTER: '8' });
  runs.push(timed);
  await timed.line('brelk: logged in as alice device ');
  await waitFor('the timed program to end', () => timed.code !== null);
  if (timed.code !== 0) throw new Error(`the timed program ended with ${timed.code}: ${timed.err}`);

  // The settings self-test, both runs at once: the microphone is a recording in each.
  const selftests = [];
  for (const [name, loud] of [['voice', true], ['silence', false]]) {
    const microphone = join(lab.work, `${name}.wav`);
    writeFileSync(microphone, microphoneWav(7, loud));
    const report = join(lab.work, `${name}-report.json`);
    const run = await startProgram(lab, display, `selftest-${name}`, ['--lab-voice-test', report], { BRELK_BENCH_MIC: microphone });
    runs.push(run);
    selftests.push({ name, run, report, code: loud ? 0 : 1 });
  }
  for (const { name, run, report, code: wanted } of selftests) {
    await waitFor(`the ${name} self-test to end its program`, () => run.code !== null);
    const written = JSON.parse(readFileSync(report, 'utf8'));
    if (run.code !== wanted || written.pass !== (wanted === 0)) {
      throw new Error(`the ${name} self-test ended with ${run.code} and reported ${JSON.stringify(written)}`);
    }
  }
  console.log('test-lab: passed');
} catch (error) {
  console.error(`test-lab: ${error.stack ?? error}`);
  for (const run of runs) console.error(`test-lab: a program's last words:\n${run.err.slice(-3000)}`);
  code = 1;
}
await lab?.stopAll();
process.exit(code);
