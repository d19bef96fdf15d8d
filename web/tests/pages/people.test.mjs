// The friends page, the direct-message list and the call banner in the built page, over a scripted bridge.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:x',
  presenceKnown: true,
  users: {
    '@bob:x': { name: 'Bob', hue: 100, presence: 'online' },
    '@ann:x': { name: 'Ann <b>x</b>', hue: 200, presence: 'offline' },
  },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x', '@bob:x'] }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }] },
  dms: [
    { roomId: '!dm', userId: '@bob:x', unread: 2, ts: 5, last: '📞 Brelk call · declined' },
    { roomId: '!dm2', userId: '@ann:x', ts: 3, last: 'hi', mine: true },
  ],
  groups: [{ roomId: '!g', name: 'Trip', members: ['@me:x', '@bob:x', '@ann:x'], ts: 4 }],
  friends: { friends: [{ userId: '@bob:x' }], incoming: [{ userId: '@ann:x', roomId: '!req' }], outgoing: [] },
  voice: null,
  recovery: 'enabled',
  newDevices: [],
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};

async function open(snap = SNAP, answers = {}) {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 800 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, { brelk_restore: true, brelk_snapshot: snap, brelk_emails: ['a@x'], ...answers });
  await page.goto(`${pages.server.url}/index.html?lang=en`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.locator('.brelk-rail').waitFor();
  return { page, context, errors };
}

describe('people views', () => {
  it('the home tile opens the friends page beside the conversation list', async () => {
    const { page, context, errors } = await open();
    await page.click('.brelk-rail__home');
    await page.locator('[data-view=friends]').waitFor();
    assert.deepEqual(await page.locator('[data-friend]').evaluateAll((els) => els.map((e) => e.dataset.friend)), ['@bob:x']);
    assert.equal(await page.locator('.brelk-friends__sub').innerText(), 'ONLINE — 1');
    assert.deepEqual(
      await page.locator('[data-conversation]').evaluateAll((els) => els.map((e) => e.dataset.conversation)),
      ['!dm', '!g', '!dm2'],
    );
    assert.equal(await page.locator('[data-conversation="!dm"] .brelk-conv__preview').innerText(), 'Call declined');
    assert.equal(await page.locator('[data-conversation="!dm2"] .brelk-conv__preview').innerText(), 'You: hi');
    assert.equal(await page.locator('[data-open-requests] [data-requests-count]').innerText(), '1');

    // Other people's names stay text.
    await page.click('[data-open-requests]');
    await page.locator('[data-incoming="!req"]').waitFor();
    assert.equal(await page.locator('[data-incoming="!req"] .brelk-request__name').innerText(), 'Ann <b>x</b>');
    await page.click('[data-incoming="!req"] [data-accept]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_friend_accept'));
    assert.deepEqual((await calls(page)).find((c) => c.cmd === 'brelk_friend_accept').args, { roomId: '!req' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('opening a conversation shows its call bar and profile panel; the banner answers an incoming call', async () => {
    const snap = { ...SNAP, call: { roomId: '!dm', peer: '@bob:x', incoming: true, group: null, video: true, encrypted: true } };
    const { page, context, errors } = await open(snap);
    await page.locator('[data-call-banner=incoming]').waitFor();
    assert.equal(await page.locator('[data-call-banner]').getAttribute('aria-label'), 'Bob is calling');
    assert.match(await page.locator('[data-call-banner]').innerText(), /video call · encrypted/);
    await page.click('.brelk-rail__home');
    await page.click('[data-conversation="!g"]');
    await page.locator('[data-call-bar="!g"]').waitFor();
    await page.locator('[data-group-panel="!g"]').waitFor();
    assert.match(await page.locator('.brelk-gpanel__count').innerText(), /3 of 10 members/);

    await page.click('[data-call-banner] [data-call-answer]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_voice_join'));
    const sent = (await calls(page)).filter((c) => c.cmd === 'brelk_call' || c.cmd === 'brelk_voice_join').map((c) => c.args);
    assert.deepEqual(sent, [
      { roomId: '!dm', action: 'answer', video: false },
      { roomId: 'voice:!dm', mic: null, speaker: null },
    ]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a server member’s menu holds the friend part of the user menu, and one’s own the profile card', async () => {
    const snap = { ...SNAP, servers: [{ ...SNAP.servers[0], memberIds: ['@me:x', '@bob:x', '@ann:x'] }] };
    const { page, context, errors } = await open(snap);
    await page.click('[data-server="!s1"] button');
    const menuOf = async (userId) => {
      await page.click(`[data-view=members] [data-member="${userId}"]`, { button: 'right' });
      return page.locator('.brelk-menu__label').allInnerTexts();
    };
    assert.deepEqual(await menuOf('@bob:x'), ['Message', 'Call', 'Copy user ID', 'Remove friend', 'Block']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await menuOf('@ann:x'), ['Message', 'Call', 'Accept request', 'Copy user ID', 'Block']);
    await page.getByRole('menuitem', { name: 'Accept request' }).click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_friend_accept'));
    assert.deepEqual((await calls(page)).find((c) => c.cmd === 'brelk_friend_accept').args, { roomId: '!req' });
    assert.deepEqual(await menuOf('@me:x'), ['Profile', 'Copy user ID']);
    await page.getByRole('menuitem', { name: 'Profile' }).click();
    await page.locator('[data-user-card="@me:x"]').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('the new-conversation dialog creates a group of the picked friends', async () => {
    const { page, context } = await open({ ...SNAP, friends: { ...SNAP.friends, friends: [{ userId: '@bob:x' }, { userId: '@ann:x' }] } }, { brelk_group_create: '!new' });
    await page.click('.brelk-rail__home');
    await page.click('[data-new-conversation]');
    await page.locator('[data-group-dialog=new]').waitFor();
    await page.click('[data-candidate="@bob:x"]');
    await page.click('[data-candidate="@ann:x"]');
    assert.equal(await page.locator('[data-group-dialog-submit]').innerText(), 'Create group');
    await page.fill('input[name=groupName]', ' Weekend ');
    await page.click('[data-group-dialog-submit]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_group_create'));
    assert.deepEqual((await calls(page)).find((c) => c.cmd === 'brelk_group_create').args, { users: ['@bob:x', '@ann:x'], name: 'Weekend' });
    await page.locator('[data-group-dialog]').waitFor({ state: 'detached' });
    await context.close();
  });
});
