// What the page holds for a large account, in the built page against a shell double: its script heap
// after a collection grows with the snapshot, not with a copy of bookkeeping per object of it.
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launch, QUIET_ACCOUNT, serve, withShell } from './harness.mjs';

const pages = { server: null, browser: null };
before(async () => {
  pages.server = await serve(process.env.BRELK_WEB_DIST ?? resolve(import.meta.dirname, '../../dist'));
  pages.browser = await launch(['--js-flags=--expose-gc', '--enable-precise-memory-info']);
});
after(async () => {
  await pages.browser?.close();
  pages.server?.close();
});

function account(servers, channelsPerServer) {
  const list = Array.from({ length: servers }, (_, s) => ({
    id: `!s${s}`, name: `Server ${s}`, short: 'SV', hue: (s * 37) % 360, members: 3, myLevel: 0,
  }));
  const channels = Object.fromEntries(
    list.map((server, s) => [server.id, Array.from({ length: channelsPerServer }, (_, c) => ({
      id: `!c${s}-${c}`, kind: 'text', name: `channel-${s}-${c}`, topic: `what channel ${c} of server ${s} is for`,
    }))]),
  );
  return { me: '@me:x', users: {}, servers: list, channels, messages: {}, ...QUIET_ACCOUNT };
}

/** The page's script heap after a full collection, signed in to `snap`. */
async function heldHeap(snap) {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  await withShell(page, { brelk_restore: true, brelk_snapshot: snap, brelk_emails: [] });
  await page.goto(`${pages.server.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.waitForFunction((n) => document.querySelectorAll('.brelk-rail [data-server]').length >= n, snap.servers.length);
  const heap = await page.evaluate(async () => {
    for (let i = 0; i < 3; i++) {
      window.gc();
      await new Promise((done) => setTimeout(done, 50));
    }
    return performance.memory.usedJSHeapSize;
  });
  await context.close();
  return heap;
}

describe('a large account in the page', () => {
  it('holds the snapshot in about the room its objects take, without a reactive copy of each', async () => {
    const small = account(1, 2);
    const large = account(200, 20);
    const grown = (await heldHeap(large)) - (await heldHeap(small));
    const text = JSON.stringify(large).length;
    // Held as it is: about 8 bytes per byte of its text; behind reactive proxies it was over 18.
    assert.ok(grown < 12 * text, `the page holds ${grown} bytes more for ${text} bytes of snapshot`);
  });
});
