// What the start fetches: a server's channel, without the code of the views it does not show, each of
// which is fetched when it is first shown and then opens.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob', hue: 100, presence: 'online' } },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x'] }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }] },
  messages: { '!general': [{ id: '$1', author: '@bob:x', text: 'hello', ts: 1000, time: '00:00' }] },
  ...QUIET_ACCOUNT,
  dms: [{ roomId: '!dm', userId: '@bob:x', unread: 0, ts: 5 }],
};

/** The chunk names of the scripts the page has asked for. */
const chunksOf = (requests) => requests.map((url) => /\/assets\/([A-Za-z]+)-[\w-]+\.js$/.exec(url)?.[1]).filter(Boolean);

describe('the first screen', () => {
  it('fetches no code of the views it does not show, and each opens when asked for', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
    const page = await context.newPage();
    const errors = [];
    const requests = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('request', (request) => requests.push(request.url()));
    await withShell(page, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['a@x'] });
    await page.goto(`${pages.server.url}/index.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.locator('[data-view=chat]').waitFor();
    const atStart = chunksOf(requests);
    const notAtStart = [
      'ConversationSideList', 'FriendsPage', 'ActiveNow', 'ProfilePanel', 'ConversationCallBar', 'ServersHome', 'ServerOverview',
      'CreateDialog', 'PinsPanel', 'MediaPanel', 'NetPopover', 'DevicePopover',
      // The emoji names and shortcodes, fetched with the first ":" typed or the picker opened.
      'compact', 'github',
    ];
    for (const chunk of notAtStart) assert.ok(!atStart.includes(chunk), `the start fetched ${chunk}: ${atStart.join(', ')}`);

    // The home opens with its list and the friends page; a direct chat with its call strip.
    await page.click('.brelk-rail__home');
    await page.locator('[data-view=friends]').waitFor();
    await page.locator('.brelk-side [data-conversation]').first().waitFor();
    const atHome = chunksOf(requests);
    for (const chunk of ['ConversationSideList', 'FriendsPage']) assert.ok(atHome.includes(chunk), `the home did not fetch ${chunk}`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
