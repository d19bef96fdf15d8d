// Renders the chat view of a room holding 10,000 messages in Chromium (Playwright) over the built
// pages and prints the time to the first painted message and the frame times while scrolling through
// the whole list, with the same figures for a room of 10 messages measured in the same run as the
// reference.
// Usage: node bench/chat/chat_view_bench.mjs [dist folder] [messages]
import { resolve } from 'node:path';
import { launch, serve, withShell } from '../../web/tests/pages/harness.mjs';

const dist = resolve(process.argv[2] ?? resolve(import.meta.dirname, '../../build/release/web/dist'));
const count = Number(process.argv[3] ?? 10_000);

function snapshot(n) {
  const messages = [];
  for (let i = 0; i < n; i++) {
    const author = ['@ann:x', '@bob:x', '@me:x'][Math.floor(i / 3) % 3];
    const message = { id: `$${i}`, author, text: `message ${i} with some ordinary words in it`, ts: 1_700_000_000_000 + i * 45_000, time: '12:00' };
    if (i % 7 === 0) message.html = `message ${i} with <strong>bold</strong> and <code>code</code>`;
    if (i % 11 === 0) message.reactions = [{ emoji: '👍', count: 2, mine: i % 2 === 0, who: ['@ann:x', '@bob:x'] }];
    if (i % 13 === 0 && i > 0) Object.assign(message, { replyTo: `$${i - 1}`, reply: { id: `$${i - 1}`, author: '@ann:x', text: 'earlier' } });
    messages.push(message);
  }
  return {
    me: '@me:x',
    users: { '@ann:x': { name: 'Ann' }, '@bob:x': { name: 'Bob' }, '@me:x': { name: 'Me' } },
    servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x'] }],
    channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }] },
    messages: { '!general': messages },
    dms: [],
    groups: [],
    voice: null,
    recovery: 'enabled',
    newDevices: [],
    conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
  };
}

async function measure(browser, url, n) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await withShell(page, { brelk_restore: true, brelk_snapshot: snapshot(n), brelk_emails: ['a@x'], brelk_history_more: 0 });
  const started = Date.now();
  await page.goto(`${url}/index.html`);
  await page.locator('[data-view=chat] .brelk-msg').first().waitFor();
  const firstPaint = Date.now() - started;
  const frames = await page.evaluate(async () => {
    const list = document.querySelector('[data-view=chat] .brelk-chat__list');
    const times = [];
    let last = performance.now();
    const step = list.clientHeight / 2;
    for (let y = list.scrollHeight; y > 0; y -= step) {
      list.scrollTop = y;
      list.dispatchEvent(new Event('scroll'));
      await new Promise((r) => requestAnimationFrame(() => r()));
      const now = performance.now();
      times.push(now - last);
      last = now;
      if (times.length >= 400) break;
    }
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)], count: times.length };
  });
  await context.close();
  return { firstPaint, ...frames };
}

const server = await serve(dist);
const browser = await launch();
try {
  const big = await measure(browser, server.url, count);
  const small = await measure(browser, server.url, 10);
  console.log(
    `chat view of ${count} messages: first message painted in ${big.firstPaint} ms (10 messages: ${small.firstPaint} ms, ratio ${(big.firstPaint / small.firstPaint).toFixed(2)}); ` +
      `scrolling frame median ${big.median.toFixed(1)} ms, p95 ${big.p95.toFixed(1)} ms over ${big.count} frames (10 messages: median ${small.median.toFixed(1)} ms)`,
  );
} finally {
  await browser.close();
  server.close();
}
