// The start of the built page with a saved session: it fetches only the code of the views it shows, and
// the code of any other view when that view is first opened.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();
const contexts = [];
after(async () => {
  for (const context of contexts) await context.close();
});

const dist = () => process.env.BRELK_WEB_DIST ?? join(import.meta.dirname, '../../dist');

/** The scripts and style sheets the main page names itself: its entry and what the entry imports. */
function entryFiles() {
  const html = readFileSync(join(dist(), 'index.html'), 'utf8');
  return new Set([...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]));
}

// Ten servers of 49 channels, as the start bench's account.
const LARGE = {
  me: '@me:x',
  users: {},
  servers: Array.from({ length: 10 }, (_, s) => ({ id: `!s${s}`, name: `Server ${s}`, short: 'SV', hue: s * 36, members: 3, myLevel: 100 })),
  channels: Object.fromEntries(Array.from({ length: 10 }, (_, s) => [`!s${s}`, Array.from({ length: 49 }, (_, c) => ({
    id: `!c${s}-${c}`, kind: c % 7 === 6 ? 'voice' : 'text', name: `channel-${c}`, topic: `channel ${c} of server ${s}`,
  }))])),
  messages: {},
  ...QUIET_ACCOUNT,
};

async function startSignedIn() {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 } });
  contexts.push(context);
  const page = await context.newPage();
  const fetched = [];
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname.slice(1);
    if (/\.(js|css)$/.test(path)) fetched.push(path);
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, { brelk_restore: true, brelk_snapshot: LARGE, brelk_emails: [] });
  await page.goto(`${pages.server.url}/index.html?lang=en`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.locator('[data-channel="!c0-0"]').first().waitFor();
  await page.waitForLoadState('networkidle');
  return { page, fetched, errors };
}

const kB = (files, ext) => files.filter((f) => f.endsWith(ext)).reduce((sum, f) => sum + statSync(join(dist(), f)).size, 0) / 1000;

describe('the start with a saved session', () => {
  it('fetches the entry and what it imports, and no code of views it does not show', async () => {
    const { fetched, errors } = await startSignedIn();
    assert.deepEqual(new Set(fetched), entryFiles());
    // The settings, dialogs, call and stream views came to 870 kB of script and 174 kB of style in
    // one bundle; the start parses and keeps only what it shows.
    assert.ok(kB(fetched, '.js') < 700, `the start fetched ${kB(fetched, '.js')} kB of script`);
    assert.ok(kB(fetched, '.css') < 140, `the start fetched ${kB(fetched, '.css')} kB of style`);
    assert.deepEqual(errors, []);
  });

  it('fetches the code of a view the first time it is opened, and shows the view', async () => {
    const { page, fetched, errors } = await startSignedIn();
    const atStart = fetched.length;
    await page.click('[data-server="!s0"] button');
    await page.click('[data-server-settings-open]');
    await page.locator('[data-settings-tab=overview]').waitFor();
    const opened = fetched.slice(atStart);
    assert.ok(opened.some((f) => f.endsWith('.js')), `opening the server settings fetched ${opened.join(', ') || 'nothing'}`);
    assert.ok(opened.every((f) => !entryFiles().has(f)));
    assert.deepEqual(errors, []);
  });
});
