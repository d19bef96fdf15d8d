// What a new user reaches for first, in the built page against a shell double: the send key setting,
// unread channels, and counts in Russian.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:x',
  users: {},
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, members: 21, myLevel: 0 }],
  channels: {
    '!s1': [
      { id: '!general', kind: 'text', name: 'general' },
      { id: '!news', kind: 'text', name: 'news', unread: true },
    ],
  },
  messages: { '!general': [{ id: '$m1', author: '@bob:x', text: 'hello there', ts: 1_700_000_000_000 }] },
  ...QUIET_ACCOUNT,
};

async function open(prefs = {}, snap = SNAP, answers = {}) {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
  const page = await context.newPage();
  await page.addInitScript((stored) => localStorage.setItem('brelk.prefs', JSON.stringify(stored)), prefs);
  await withShell(page, { brelk_restore: true, brelk_snapshot: snap, brelk_emails: [], brelk_send: null, brelk_logout: null, brelk_react: null, ...answers });
  await page.goto(`${pages.server.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.click('[data-server="!s1"] button');
  return { page, context };
}

const sent = async (page) => (await calls(page)).filter((c) => c.cmd === 'brelk_send').map((c) => c.args.text);

describe('the first hour', () => {
  it('says a saved session the server refused has ended instead of showing a bare sign-in', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
    const page = await context.newPage();
    await withShell(page, { brelk_restore: { fail: 'session check: [401 / M_UNKNOWN_TOKEN] Unknown token' }, brelk_snapshot: { fail: 'not logged in' }, brelk_emails: [] });
    await page.goto(`${pages.server.url}/index.html`);
    const bar = page.locator('[data-bar=ended]');
    await bar.waitFor();
    assert.match(await bar.innerText(), /Вы вышли из Brelk на этом устройстве/);
    assert.equal(await page.locator('[data-view=signIn]').count(), 1);
    assert.equal(await page.locator('[data-restore-waiting]').count(), 0);
    await context.close();
  });

  it('says a saved session waits for the server instead of looking signed out, and lets the user in when it answers', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
    const page = await context.newPage();
    await withShell(page, { brelk_restore: { fail: 'session check: Connection refused' }, brelk_snapshot: SNAP, brelk_emails: [] });
    await page.goto(`${pages.server.url}/index.html`);
    await page.locator('[data-restore-waiting]').waitFor();
    assert.equal(await page.locator('[data-view=signIn]').count(), 1);
    await page.evaluate(() => (window.__answers.brelk_restore = { userId: '@me:x', recovery: 'enabled' }));
    await page.locator('[data-server="!s1"]').waitFor({ timeout: 30_000 });
    assert.equal(await page.locator('[data-view=signIn]').count(), 0);
    assert.ok((await calls(page)).filter((c) => c.cmd === 'brelk_restore').length >= 2);
    await context.close();
  });

  it('signs in by itself with the form as it was sent once a server that did not answer is back', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
    const page = await context.newPage();
    await withShell(page, {
      brelk_restore: false,
      brelk_snapshot: { fail: 'not logged in' },
      brelk_emails: [],
      brelk_default_server: 'http://hs.test',
      brelk_login: { fail: 'login: error sending request for url (http://hs.test/_matrix/client/v3/login)' },
    });
    await page.goto(`${pages.server.url}/index.html`);
    await page.fill('[data-view=signIn] input[name=user]', 'alice');
    await page.fill('[data-view=signIn] input[name=password]', 'secret');
    await page.click('[data-view=signIn] button[type=submit]');
    const line = page.locator('[data-view=signIn] .brelk-auth__error');
    await line.waitFor();
    assert.match(await line.innerText(), /Brelk will retry as soon as you’re back online/);
    assert.equal(await line.getAttribute('data-sign-in-retrying'), '');
    await page.evaluate((snap) => Object.assign(window.__answers, { brelk_login: { userId: '@me:x', recovery: 'enabled' }, brelk_snapshot: snap }), SNAP);
    await page.locator('[data-server="!s1"]').waitFor({ timeout: 30_000 });
    const logins = (await calls(page)).filter((c) => c.cmd === 'brelk_login').map((c) => c.args);
    assert.ok(logins.length >= 2);
    for (const args of logins) assert.deepEqual([args.user, args.password], ['alice', 'secret']);
    await context.close();
  });

  it('lists the rooms of the notification rules by their names, leaving out a key that names no room', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
    const page = await context.newPage();
    const notify = { default: 'all', rules: { '!general': { level: 'mentions' }, join: { level: 'nothing' } } };
    await withShell(page, { brelk_restore: true, brelk_snapshot: { ...SNAP, notify }, brelk_emails: [] });
    await page.goto(`${pages.server.url}/index.html?scene=settings&page=notifications&lang=en`);
    await page.locator('[data-page=notifications] [data-rule-room]').first().waitFor();
    const rows = await page.locator('[data-page=notifications] [data-rule-room]').evaluateAll((rs) => rs.map((r) => [r.dataset.ruleRoom, r.querySelector('b').textContent]));
    assert.deepEqual(rows, [['!general', 'Alpha · #general']]);
    await context.close();
  });

  it('sends with Ctrl+Enter only when the setting says so, Enter then breaking the line', async () => {
    const { page, context } = await open({ appearance: { sendKey: 'ctrl' } });
    const box = page.locator('.brelk-composer textarea');
    await box.fill('first');
    await box.press('Enter');
    assert.deepEqual(await sent(page), []);
    assert.equal(await box.inputValue(), 'first\n');
    await box.press('Control+Enter');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_send'));
    assert.deepEqual(await sent(page), ['first']);
    await context.close();
  });

  it('holds a long paste that was inserted to the message limit: sending it offers a file instead', async () => {
    const { page, context } = await open({}, { ...SNAP, messages: {} });
    const box = page.locator('.brelk-composer textarea');
    await box.focus();
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'я'.repeat(35_000));
      document.querySelector('.brelk-composer textarea').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.getByRole('button', { name: 'Вставить', exact: true }).click();
    assert.equal((await box.inputValue()).length, 35_000);
    await box.press('Enter');
    await page.getByRole('button', { name: 'Отправить файлом' }).waitFor();
    assert.deepEqual(await sent(page), []);
    await context.close();
  });

  it('signs this device out from the status menu after asking', async () => {
    const { page, context } = await open();
    await page.click('.brelk-me__avatar');
    await page.click('[data-sign-out]');
    await page.getByRole('button', { name: 'Отмена' }).click();
    assert.equal((await calls(page)).some((c) => c.cmd === 'brelk_logout'), false);
    await page.click('.brelk-me__avatar');
    await page.click('[data-sign-out]');
    await page.getByRole('button', { name: 'Выйти', exact: true }).click();
    await page.locator('[data-view=signIn]').waitFor();
    assert.equal((await calls(page)).filter((c) => c.cmd === 'brelk_logout').length, 1);
    await context.close();
  });

  it('shows the sign-in after signing out even when the homeserver did not take the sign-out', async () => {
    // The device is signed out here whatever the server answered: the local session is gone.
    const { page, context } = await open({}, SNAP, { brelk_logout: { fail: 'logout: the server is not answering' } });
    await page.click('.brelk-me__avatar');
    await page.click('[data-sign-out]');
    await page.getByRole('button', { name: 'Выйти', exact: true }).click();
    await page.locator('[data-view=signIn]').waitFor();
    assert.equal(await page.locator('.brelk-toast', { hasText: 'Не получилось выйти' }).count(), 0);
    await context.close();
  });

  it('lets a member at the room’s redaction level delete another’s message, asking first unless Shift is held', async () => {
    const deleted = async (page) => (await calls(page)).filter((c) => c.cmd === 'brelk_delete').map((c) => c.args.eventId);
    const plain = await open();
    await plain.page.click('[data-message-id="$m1"]', { button: 'right' });
    assert.equal(await plain.page.locator('.brelk-menu [role^=menuitem]').filter({ hasText: 'Удалить' }).count(), 0);
    await plain.context.close();

    const snap = { ...SNAP, messages: { '!general': [...SNAP.messages['!general'], { id: '$m2', author: '@ann:x', text: 'spam', ts: 1_700_000_001_000 }] } };
    const { page, context } = await open({ appearance: { hoverBar: true } }, snap, { brelk_room_perms: { pin: false, redact: true, room_mention: false }, brelk_delete: null });
    const menuDelete = async () => {
      await page.click('[data-message-id="$m1"]', { button: 'right' });
      await page.locator('.brelk-menu [role^=menuitem]').filter({ hasText: 'Удалить' }).click();
    };
    await menuDelete();
    await page.getByRole('button', { name: 'Отмена' }).click();
    assert.deepEqual(await deleted(page), []);
    await menuDelete();
    await page.getByRole('button', { name: 'Удалить', exact: true }).last().click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_delete'));
    assert.deepEqual(await deleted(page), ['$m1']);
    // Shift on the toolbar's Delete skips the question.
    await page.hover('[data-message-id="$m2"]');
    await page.click('[data-message-id="$m2"] [data-action=delete]', { modifiers: ['Shift'] });
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'brelk_delete').length === 2);
    assert.equal(await page.locator('[role=dialog]').count(), 0);
    assert.deepEqual(await deleted(page), ['$m1', '$m2']);
    await context.close();
  });

  it('reacts with any emoji from the message menu and from the toolbar’s picker', async () => {
    const { page, context } = await open({ appearance: { hoverBar: true } });
    await page.click('[data-message-id="$m1"]', { button: 'right' });
    assert.ok(await page.locator('.brelk-menu [role^=menuitem]').filter({ hasText: 'Ответить' }).count());
    await page.locator('.brelk-menu__react button', { hasText: '❤️' }).click();
    await page.hover('[data-message-id="$m1"]');
    await page.click('[data-message-id="$m1"] [data-action=react-more]');
    const fire = page.locator('[data-reaction-picker] .brelk-emoji__grid button', { hasText: '🔥' }).first();
    // The emoji are drawn in the page's colour emoji font, not as the system's outline glyphs.
    assert.match(await fire.evaluate((b) => getComputedStyle(b).fontFamily), /Brelk Emoji/);
    await fire.click();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'brelk_react').length >= 2);
    const reactions = (await calls(page)).filter((c) => c.cmd === 'brelk_react').map((c) => c.args.key);
    assert.deepEqual(reactions, ['❤️', '🔥']);
    await context.close();
  });

  it('keeps the reaction picker opened near the top of a 1280×800 window inside it, offering only emoji the font draws', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
    const page = await context.newPage();
    await withShell(page, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: [], brelk_react: null });
    await page.goto(`${pages.server.url}/index.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    const box = await page.locator('[data-message-id="$m1"]').boundingBox();
    await page.mouse.click(box.x + 40, box.y + 6, { button: 'right' });
    await page.getByRole('button', { name: 'All emoji' }).click();
    const picker = page.locator('[data-reaction-picker]');
    await picker.locator('.brelk-emoji__grid button', { hasText: '🔥' }).first().waitFor();
    const pop = await page.locator('.pop', { has: picker }).evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: innerHeight };
    });
    assert.ok(pop.top >= 0 && pop.bottom <= pop.height, `the picker spans ${pop.top}–${pop.bottom} of ${pop.height}`);
    // Emoji 16 (face with bags under eyes, fingerprint) came after the font: left out, search included.
    const offered = await picker.locator('.brelk-emoji__grid button').evaluateAll((bs) => bs.map((b) => b.textContent));
    assert.equal(offered.includes('🫩'), false);
    assert.equal(offered.includes('🫆'), false);
    await picker.locator('input[type=search]').fill('bags');
    assert.equal(await picker.locator('.brelk-emoji__grid button', { hasText: '🫩' }).count(), 0);
    await context.close();
  });

  it('draws the emoji in the installed colour emoji font and leaves the page’s own copy unloaded', async () => {
    const { page, context } = await open({ appearance: { hoverBar: true } });
    const fetched = [];
    page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
    await page.hover('[data-message-id="$m1"]');
    await page.click('[data-message-id="$m1"] [data-action=react-more]');
    const fire = page.locator('[data-reaction-picker] .brelk-emoji__grid button', { hasText: '🔥' }).first();
    await fire.waitFor();
    await page.evaluate(() => document.fonts.ready);
    const faces = await page.evaluate(() => [...document.fonts].filter((f) => f.family.includes('Brelk Emoji')).map((f) => f.status));
    assert.deepEqual(faces, ['loaded', 'loaded']);
    // A web font of 11 MB stays in the page's memory as long as it is shown; the installed one is shared.
    assert.deepEqual(fetched.filter((path) => path.endsWith('.ttf')), []);
    await context.close();
  });

  it('offers the server’s people after "@" and sends the one taken as a mention', async () => {
    const snap = {
      ...SNAP,
      users: { '@ann:x': { name: 'Ann Lee' }, '@bob:x': { name: 'Bob' } },
      servers: [{ ...SNAP.servers[0], memberIds: ['@me:x', '@ann:x', '@bob:x'] }],
    };
    const { page, context } = await open({}, snap);
    const box = page.locator('.brelk-composer textarea');
    await box.pressSequentially('hi @le');
    assert.deepEqual(await page.locator('[data-mention-suggestions] [data-mention]').evaluateAll((b) => b.map((x) => x.dataset.mention)), ['@ann']);
    await box.press('Tab');
    assert.equal(await box.inputValue(), 'hi @ann ');
    await box.press('Enter');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_send'));
    const [send] = (await calls(page)).filter((c) => c.cmd === 'brelk_send');
    assert.deepEqual([send.args.text, send.args.mentions], ['hi @ann', ['@ann:x']]);
    await context.close();
  });

  it('draws the chat with the background and width the settings chose', async () => {
    const list = (page) => page.locator('.brelk-chat__list').evaluate((e) => [e.className.match(/bg-\w+/)?.[0], e.dataset.width]);
    const plain = await open();
    assert.deepEqual(await list(plain.page), ['bg-none', 'center']);
    await plain.context.close();
    const chosen = await open({ appearance: { chatBg: 'glow', chatWidth: 'wide' } });
    assert.deepEqual(await list(chosen.page), ['bg-glow', 'wide']);
    assert.notEqual(await chosen.page.locator('.brelk-chat__list').evaluate((e) => getComputedStyle(e).backgroundImage), 'none');
    await chosen.context.close();
  });

  it('marks a channel with unread messages and counts in Russian', async () => {
    const { page, context } = await open();
    assert.equal(await page.locator('[data-channel="!news"]').getAttribute('class').then((c) => c.includes('is-unread')), true);
    assert.equal(await page.locator('[data-channel="!general"]').getAttribute('class').then((c) => c.includes('is-unread')), false);
    await page.click('[data-server-channels] .brelk-channels__title');
    assert.equal(await page.locator('[data-view=overview] header p').innerText(), '21 участник · 2 канала');
    await context.close();
  });

  it('opens a mention from the inbox at the message itself, far up a long channel', async () => {
    const now = Date.now();
    const news = Array.from({ length: 150 }, (_, i) => ({
      id: `$n${i}`,
      author: '@bob:x',
      text: i === 0 ? '@me look at this' : `line ${i}`,
      ts: now - 3_600_000 + i * 1000,
      ...(i === 0 ? { ping: true } : {}),
    }));
    const { page, context } = await open({}, { ...SNAP, messages: { ...SNAP.messages, '!news': news } });
    await page.click('.brelk-rail__inbox');
    await page.click('[data-inbox-item="$n0"]');
    const target = page.locator('[data-message-id="$n0"]');
    await target.waitFor();
    await page.waitForFunction(() => document.querySelector('[data-message-id="$n0"]')?.classList.contains('is-jumped'));
    const seen = await target.evaluate((e) => {
      const r = e.getBoundingClientRect();
      const box = document.querySelector('.brelk-chat__list').getBoundingClientRect();
      return r.top >= box.top && r.bottom <= box.bottom;
    });
    assert.equal(seen, true, 'the mentioned message is in view');
    await context.close();
  });
});
