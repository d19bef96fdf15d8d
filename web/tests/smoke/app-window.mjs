// Smoke test of the real program window: starts the executable under a private X
// display whose framebuffer is a file, and waits until the window shows the page:
// the dark window background, the title-bar logo and the sign-in heading.
// Usage: node app-window.mjs <program>
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Lab, sleep } from '../support/processes.mjs';

const program = process.argv[2];
if (!program || !existsSync(program)) {
  console.error(`app-window: no program at ${program}`);
  process.exit(1);
}

const lab = new Lab('brelk-smoke-');
const work = lab.work;

async function finish(code) {
  await lab.stopAll();
  process.exit(code);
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

const display = await lab.startDisplay({ framebuffer: true }).catch(async (err) => {
  console.error(`app-window: ${err.message}`);
  return finish(1);
});
lab.spawn('dbus-run-session', ['--', program], {
  stdio: ['ignore', 'ignore', 'inherit'],
  env: {
    ...process.env,
    ...lab.programEnv(display),
    BRELK_TEST_CLOSE_AFTER: '60',
  },
});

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
