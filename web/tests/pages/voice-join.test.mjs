// Joining a voice channel in the built page against a shell double: the joining view's phases with the
// clock of the running one and its slow mark, on the page's clock, and the join again after a call that
// the network or the server ended.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, emit, QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:x',
  users: { '@me:x': { name: 'Me', hue: 10 } },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x'], members: 1, myLevel: 0, levels: {} }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }, { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: [] }] },
  messages: {},
  friends: { friends: [], incoming: [], outgoing: [] },
  ...QUIET_ACCOUNT,
};
const IN_TALK = { ...SNAP, voice: { serverId: '!s1', channelId: 'voice:!talk', members: [{ userId: '@me:x' }], streams: [] } };

async function open(snap, scene = 'channels') {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.clock.install();
  await withShell(page, { brelk_restore: true, brelk_snapshot: snap, brelk_emails: [], brelk_history: null, brelk_view: null, brelk_read: null });
  await page.addInitScript(() => {
    // Joins straight away, without the check before joining.
    localStorage.setItem('brelk.prefs', JSON.stringify({ voice: { prejoin: false } }));
    // A join runs until the test ends it with window.__endJoin().
    const answer = window.fetch;
    window.fetch = async (input, init = {}) => {
      if (!String(input).endsWith('/brelk_voice_join')) return answer(input, init);
      window.__calls.push({ cmd: 'brelk_voice_join', args: JSON.parse(init.body) });
      await new Promise((resolve) => (window.__endJoin = resolve));
      return new Response('null', { headers: { 'content-type': 'application/json' } });
    };
  });
  await page.goto(`${pages.server.url}/index.html?lang=en&scene=${scene}`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  return { page, context, errors };
}

const joins = async (page) => (await calls(page)).filter((c) => c.cmd === 'brelk_voice_join').map((c) => c.args.roomId);
const phase = (page, room, name, ms) => emit(page, 'brelk://voice-phase', { room, phase: name, ms });

describe('joining a voice channel', () => {
  it('shows each phase, the running one’s clock, and marks it slow after 3 s without a new one', async () => {
    const { page, context, errors } = await open(SNAP);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.click('[data-server="!s1"] button');
    await page.click('[data-channel="voice:!talk"]');
    const view = page.locator('[data-voice-joining="voice:!talk"]');
    const running = view.locator('[data-phase-running]');
    await running.waitFor();
    assert.deepEqual(await joins(page), ['voice:!talk']);

    await phase(page, '!talk', 'token', 12);
    await view.locator('[data-phase=token]').waitFor();
    await page.clock.runFor(2000);
    assert.equal(await running.innerText(), 'Connection · 2000 ms');
    assert.equal(await view.locator('[data-joining-slow]').count(), 0);
    await page.clock.runFor(1100);
    await view.locator('[data-joining-slow]').waitFor();
    assert.equal(await running.innerText(), 'Connection · 3100 ms');

    // The event may name the room by less than the page does; a new phase restarts the clock.
    await phase(page, 'talk', 'connect', 3150);
    await view.locator('[data-phase=connect]').waitFor();
    await view.locator('[data-joining-slow]').waitFor({ state: 'detached' });
    assert.equal(await running.innerText(), 'Encryption keys · 0 ms');
    assert.deepEqual(await view.locator('[data-phase]').evaluateAll((els) => els.map((e) => e.textContent)), [
      'Media server access · 12 ms',
      'Connection · 3150 ms',
    ]);
    await page.evaluate(() => window.__endJoin());
    await view.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('joins the channel again after a call the network, the server or something else ended, not after a removal', async () => {
    const { page, context, errors } = await open(IN_TALK, 'voice');
    await emit(page, 'brelk://notice', { code: 'voice_ended', args: { reason: 'kicked' } });
    await page.getByText('You were removed from the voice channel').waitFor();
    assert.deepEqual(await joins(page), []);
    for (const [n, reason] of ['network', 'server', 'other'].entries()) {
      await emit(page, 'brelk://notice', { code: 'voice_ended', args: { reason } });
      await page.waitForFunction((count) => window.__calls.filter((c) => c.cmd === 'brelk_voice_join').length === count, n + 1);
      await page.evaluate(() => window.__endJoin());
    }
    assert.deepEqual(await joins(page), ['voice:!talk', 'voice:!talk', 'voice:!talk']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
