// The invite dialog's entry points in the member list, the channel view and the server overview, and
// the back action that closes the dialog on top, in the built page against a shell double.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, usePages, withShell } from './harness.mjs';

const pages = usePages();

const LINK = 'https://brelk.example/t/AbCd1234';
const SNAP = {
  me: '@me:x',
  users: {
    '@me:x': { name: 'Me', hue: 10 },
    '@ann:x': { name: 'Ann', hue: 200, presence: 'online' },
    '@bob:x': { name: 'Bob', hue: 100, presence: 'offline' },
  },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x', '@ann:x'], members: 2, myLevel: 100, levels: { invite: 50, links: 50 } }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }, { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: [] }] },
  friends: { friends: [{ userId: '@ann:x' }, { userId: '@bob:x' }], incoming: [], outgoing: [] },
  messages: {},
  dms: [{ roomId: '!dm', userId: '@bob:x', unread: 0, ts: 5 }],
  groups: [],
  voice: null,
  recovery: 'enabled',
  newDevices: [],
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};

async function open() {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, {
    brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['a@x'],
    brelk_invite_links: [], brelk_invite_link_create: LINK, brelk_invite: null,
  });
  await page.goto(`${pages.server.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.locator('[data-view=chat][data-room="!general"]').waitFor();
  return { page, context, errors };
}

const dialog = (page) => page.locator('[data-invite-dialog]');
const sent = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);

/** The dialog is open for the whole server Alpha and shows the link it made for it. */
async function shownForAlpha(page) {
  await page.locator(`[data-invite-link="${LINK}"]`).waitFor();
  assert.equal(await dialog(page).getAttribute('data-invite-dialog'), '!s1');
  assert.equal(await page.locator('.zorv-dialog h2').innerText(), 'Пригласить в «Alpha»');
  assert.equal(await page.locator('.brelk-invite__lead').count(), 0);
  const made = await sent(page, 'brelk_invite_link_create');
  assert.deepEqual(made.at(-1), { serverId: '!s1', ttlHours: 168, maxUses: 0, channel: null, newcomer: false });
}

async function closeWithDone(page) {
  await page.locator('.zorv-dialog').getByRole('button', { name: 'Готово' }).click();
  await dialog(page).waitFor({ state: 'detached' });
}

describe('invite dialog entry points', () => {
  it('the member list’s “Invite a friend” opens the dialog for its server', async () => {
    const { page, context, errors } = await open();
    const button = page.locator('[data-view=members] [data-members-invite]');
    assert.equal(await button.innerText(), 'Пригласить друга');
    await button.click();
    await shownForAlpha(page);
    assert.deepEqual(await page.locator('[data-invite-friends] li').evaluateAll((rows) => rows.map((r) => r.dataset.inviteFriend)), ['@bob:x']);
    await closeWithDone(page);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('the channel view’s “Invite” opens the dialog for the channel’s server, and a direct chat has none', async () => {
    const { page, context, errors } = await open();
    const button = page.locator('[data-view=chat] [data-action=invite]');
    assert.equal(await button.innerText(), 'Пригласить');
    await button.click();
    await shownForAlpha(page);
    await closeWithDone(page);
    await page.click('.brelk-rail__home');
    await page.click('[data-conversation="!dm"]');
    await page.locator('[data-view=chat][data-room="!dm"]').waitFor();
    assert.equal(await page.locator('[data-view=chat] [data-action=invite]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('the overview’s first-steps card “Invite people” opens the dialog for the server', async () => {
    const { page, context, errors } = await open();
    await page.click('.brelk-channels__title');
    const card = page.locator('[data-view=overview] [data-first-step=invite]');
    assert.equal((await card.innerText()).replace(/\s+/g, ' ').trim(), 'Позовите людей Ссылка или друзья из списка');
    await card.click();
    await shownForAlpha(page);
    await closeWithDone(page);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the back action', () => {
  it('Escape closes the dialog also after the focus fell to the page, and the mouse back button closes it', async () => {
    const { page, context, errors } = await open();
    await page.click('[data-view=chat] [data-action=invite]');
    await page.locator(`[data-invite-link="${LINK}"]`).waitFor();
    await page.click('[data-invite-friend="@bob:x"] [data-invite-user]');
    await page.locator('[data-invite-friend="@bob:x"] [data-invite-state=done]').waitFor();
    assert.deepEqual(await sent(page, 'brelk_invite'), [{ serverId: '!s1', who: '@bob:x' }]);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });

    await page.click('[data-view=chat] [data-action=invite]');
    await dialog(page).waitFor();
    await page.evaluate(() => document.body.dispatchEvent(new MouseEvent('mouseup', { button: 3, bubbles: true, cancelable: true })));
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('the mouse back button closes the join dialog opened from the New-server dialog', async () => {
    const { page, context, errors } = await open();
    await page.click('.brelk-rail__add');
    await page.click('[data-open-join]');
    await page.locator('[data-join-dialog]').waitFor();
    await page.evaluate(() => document.body.dispatchEvent(new MouseEvent('mouseup', { button: 3, bubbles: true, cancelable: true })));
    await page.locator('[data-join-dialog]').waitFor({ state: 'detached' });
    // The New-server dialog may still be fading out on a loaded machine; it must go too.
    await page.waitForFunction(() => document.querySelectorAll('.zorv-dialog').length === 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
