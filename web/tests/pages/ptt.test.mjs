// Push to talk in the built page, against a shell double: a call joined with a key the back end cannot
// follow.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, emit, QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:x',
  users: { '@me:x': { name: 'Me', hue: 10 } },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x'], members: 1, roles: {}, myLevel: 0, levels: {} }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }, { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: [] }] },
  messages: {},
  ...QUIET_ACCOUNT,
};
// The call as the back end publishes it once the key failed: it muted the user, whose microphone is closed.
const CALL = { serverId: '!s1', channelId: 'voice:!talk', streams: [], members: [{ userId: '@me:x', muted: true }], selfMuted: true };
const TAKEN = 'push-to-transmit: the key is taken by another program';

describe('push to talk', () => {
  it('a key the back end cannot follow shows the microphone off and says why', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.addInitScript(() =>
      localStorage.setItem('brelk.prefs', JSON.stringify({ voice: { mode: 'ptt', pttKey: 'F9', prejoin: false } })),
    );
    await withShell(page, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: [], brelk_ptt: { fail: TAKEN } });
    await page.goto(`${pages.server.url}/index.html?lang=en`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.click('[data-channel="voice:!talk"] .brelk-channels__open');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_ptt'));
    const join = (await calls(page)).find((c) => c.cmd === 'brelk_voice_join');
    assert.equal(join?.args.startMuted, true, 'in push-to-talk mode the call starts closed for the key');

    await emit(page, 'brelk://update', { voice: CALL });
    const hint = page.locator('.brelk-stage [data-ptt-hint="F9"]');
    await hint.waitFor();
    await page.waitForFunction(() => document.querySelector('.brelk-stage [data-ptt-hint]')?.classList.contains('is-error'));
    assert.equal(
      (await hint.innerText()).trim(),
      `The push-to-talk key isn’t working — your microphone is muted: ${TAKEN}`,
    );
    assert.equal(await page.locator('[data-stage-control=mute]').getAttribute('aria-label'), 'Unmute');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
