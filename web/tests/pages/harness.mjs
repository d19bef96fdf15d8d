// Page-test harness: a static server over the built pages, Debian's chromium through
// playwright-core, and a double of the native shell installed before any page script.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { after, before } from 'node:test';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.otf': 'font/otf',
  '.ttf': 'font/ttf',
  '.svg': 'image/svg+xml',
  '.webp': 'image/webp',
  '.jpg': 'image/jpeg',
};

/** The built pages served and one browser for a suite; both are there once the suite's tests run. */
export function usePages() {
  const dist = process.env.BRELK_WEB_DIST ?? resolve(import.meta.dirname, '../../dist');
  const pages = { server: null, browser: null };
  before(async () => {
    pages.server = await serve(dist);
    pages.browser = await launch();
  });
  after(async () => {
    await pages.browser?.close();
    pages.server?.close();
  });
  return pages;
}

export async function serve(root) {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const rel = normalize(path === '/' ? '/index.html' : path).replace(/^(\.\.[/\\])+/, '');
    try {
      const body = await readFile(join(root, rel));
      res.writeHead(200, { 'content-type': TYPES[extname(rel)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

export async function launch(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.BRELK_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      ...extraArgs,
      '--no-sandbox',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-default-apps',
      '--disable-sync',
      '--no-first-run',
      '--no-default-browser-check',
      '--metrics-recording-only',
      '--disable-features=Translate,MediaRouter,OptimizationHints',
    ],
  });
}

/**
 * Installs the shell double: `ipc://localhost/<command>` requests are answered from
 * `answers` (a value, or {fail: text}); every call is recorded in window.__calls, a raw upload with its
 * x- headers.
 */
/** Answers every page may ask for that a test does not set itself: what the back end gives a fresh room. */
const DEFAULT_ANSWERS = { brelk_room_perms: { pin: false, redact: false, room_mention: false } };

export async function withShell(page, ownAnswers, { inShell = false } = {}) {
  const answers = { ...DEFAULT_ANSWERS, ...ownAnswers };
  await page.addInitScript(
    ({ answers, inShell }) => {
      window.__calls = [];
      window.__answers = answers;
      if (inShell) window.__BRELK_SHELL__ = { label: 'main' };
      const realFetch = window.fetch.bind(window);
      window.fetch = async (input, init = {}) => {
        const url = String(input);
        if (!url.startsWith('ipc://localhost/')) return realFetch(input, init);
        const cmd = url.slice('ipc://localhost/'.length);
        const type = new Headers(init.headers).get('content-type') ?? '';
        const args = type.startsWith('application/json') && init.body ? JSON.parse(init.body) : null;
        // A raw upload's arguments travel in its x- headers.
        const headers = args === null ? Object.fromEntries([...new Headers(init.headers)].filter(([k]) => k.startsWith('x-'))) : undefined;
        window.__calls.push(headers ? { cmd, args, headers } : { cmd, args });
        const answer = window.__answers[cmd];
        if (answer && typeof answer === 'object' && 'fail' in answer) return new Response(answer.fail, { status: 500 });
        return new Response(JSON.stringify(answer === undefined ? null : answer), {
          status: 200,
          headers: { 'content-type': 'application/json' },
        });
      };
    },
    { answers, inShell },
  );
}

export const calls = (page) => page.evaluate(() => window.__calls);

/** The snapshot keys of a signed-in account with no conversations, no call and a healthy connection;
 * tests spread it under what they are about. */
export const QUIET_ACCOUNT = {
  dms: [],
  groups: [],
  voice: null,
  recovery: 'enabled',
  newDevices: [],
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};
export const emit = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__BRELK__.emit(e, JSON.stringify(p)), [event, payload ?? null]);

/** Pixels of a PNG screenshot (8-bit RGB or RGBA, not interlaced). */
export function decodePng(buf) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let colourType = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      colourType = data[9];
    } else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const bpp = colourType === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= bpp ? out[y * stride + x - bpp] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = (v + p) & 255;
    }
  }
  return { width, height, pixel: (x, y) => [...out.subarray(y * stride + x * bpp, y * stride + x * bpp + 3)] };
}
