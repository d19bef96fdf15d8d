// Smoke test of the real program window: starts the executable under a private X
// display whose framebuffer is a file, and waits until the window shows the page:
// the dark window background, the title-bar logo and the sign-in heading.
// Usage: node app-window.mjs <program>
import { spawn } from 'node:child_process';
import { mkdtempSync, openSync, readFileSync, readSync, closeSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const program = process.argv[2];
if (!program || !existsSync(program)) {
  console.error(`app-window: no program at ${program}`);
  process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), 'brelk-smoke-'));
const children = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Ends every process group this test started, then removes its folder. */
async function finish(code) {
  for (const child of children.reverse()) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  for (let i = 0; i < 20; i++) {
    try {
      rmSync(work, { recursive: true, force: true });
      break;
    } catch {
      await sleep(250); // a session service may still be letting go of its files
    }
  }
  process.exit(code);
}

async function startDisplay() {
  const displayFile = join(work, 'display');
  const fd = openSync(displayFile, 'w');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x900x24', '-fbdir', work, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', fd],
    detached: true,
  });
  children.push(xvfb);
  closeSync(fd);
  for (let i = 0; i < 100; i++) {
    const text = readFileSync(displayFile, 'utf8').trim();
    if (text) return `:${text}`;
    await sleep(50);
  }
  throw new Error('Xvfb did not start');
}

/** The screen as RGB rows, read from Xvfb's XWD framebuffer file. */
function readScreen() {
  const data = readFileSync(join(work, 'Xvfb_screen0'));
  const u32 = (i) => data.readUInt32BE(i * 4);
  const [headerSize, width, height, bytesPerLine, colours] = [u32(0), u32(4), u32(5), u32(12), u32(19)];
  const base = headerSize + colours * 12;
  return {
    width,
    height,
    at: (x, y) => {
      const p = base + y * bytesPerLine + x * 4;
      return [data[p + 2], data[p + 1], data[p]];
    },
  };
}

const near = ([r, g, b], [R, G, B], tolerance) =>
  Math.abs(r - R) <= tolerance && Math.abs(g - G) <= tolerance && Math.abs(b - B) <= tolerance;

function looksLikeThePage(screen) {
  let background = 0;
  let logo = 0;
  let text = 0;
  for (let y = 0; y < screen.height; y += 2) {
    for (let x = 0; x < screen.width; x += 2) {
      const px = screen.at(x, y);
      if (near(px, [0x0e, 0x12, 0x20], 2)) background++;
      else if (near(px, [0x7a, 0xa2, 0xf7], 24) || near(px, [0xa7, 0x8b, 0xfa], 24)) logo++;
      else if (near(px, [0xe6, 0xe9, 0xf2], 12)) text++;
    }
  }
  const samples = (screen.width / 2) * (screen.height / 2);
  return { ok: background > samples * 0.3 && logo > 5 && text > 20, background, logo, text };
}

const display = await startDisplay().catch(async (err) => {
  console.error(`app-window: ${err.message}`);
  return finish(1);
});
const home = join(work, 'home');
const app = spawn('dbus-run-session', ['--', program], {
  stdio: ['ignore', 'ignore', 'inherit'],
  detached: true,
  env: {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    BRELK_NO_TRAY: '1',
    BRELK_UPDATE_URL: 'http://127.0.0.1:9/brelk-updates/latest.json',
    BRELK_TEST_CLOSE_AFTER: '60',
    ASAN_OPTIONS: 'detect_leaks=0',
  },
});
children.push(app);

let last = null;
for (let i = 0; i < 160; i++) {
  await sleep(250);
  if (!existsSync(join(work, 'Xvfb_screen0'))) continue;
  last = looksLikeThePage(readScreen());
  if (last.ok) {
    console.log(`app-window: the page is on screen (${JSON.stringify(last)})`);
    await finish(0);
  }
}
console.error(`app-window: the page never showed (${JSON.stringify(last)})`);
await finish(1);
