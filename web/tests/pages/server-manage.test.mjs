// Managing a server and its channels in the built page, against a shell double: the overview and the
// permission rules of the settings, the channel menu, the create and the confirmation dialogs, and read-only
// channels.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, emit, QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SERVER = {
  id: '!s1', name: 'Alpha', short: 'AL', hue: 40, desc: 'Old words',
  memberIds: ['@me:x', '@ann:x'], members: 2,
  roles: { '@me:x': 100 }, myLevel: 100,
  levels: { kick: 50, ban: 50, redact: 50, power: 50, channels: 50, invite: 50, name: 50, topic: 50, avatar: 50 },
  mode: 'closed',
  customRoles: [{ id: 'helper', name: 'Helper', color: '#7BD88F', level: 30 }],
};
const CHANNELS = [
  { id: '!news', kind: 'text', name: 'news', readOnly: true, canSend: false },
  { id: '!general', kind: 'text', name: 'general' },
  { id: 'voice:!talk', kind: 'voice', name: 'Talk' },
];
const SNAP = {
  me: '@me:x',
  users: { '@ann:x': { name: 'Ann', hue: 200 } },
  servers: [SERVER],
  channels: { '!s1': CHANNELS },
  messages: {},
  ...QUIET_ACCOUNT,
};

async function openServer(answers = {}) {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: [], ...answers });
  await page.goto(`${pages.server.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.click('[data-server="!s1"] button');
  return { page, context, errors };
}

const sent = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const menuItem = (page, name) => page.locator('.brelk-menu [role^=menuitem]').filter({ hasText: name }).first();

/** Keeps the answers to `cmds` back until `release`; a held call is recorded once it is let go. */
async function holdAnswers(page, cmds) {
  await page.evaluate((held) => {
    const answer = window.fetch;
    window.__held = {};
    window.fetch = async (input, init) => {
      const cmd = String(input).slice('ipc://localhost/'.length);
      if (held.includes(cmd)) await new Promise((resolve) => (window.__held[cmd] = resolve));
      return answer(input, init);
    };
  }, cmds);
}
const untilHeld = (page, cmd) => page.waitForFunction((c) => !!window.__held?.[c], cmd);
const release = (page, cmd) => page.evaluate((c) => window.__held[c](), cmd);

// A 2 by 2 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==', 'base64');

describe('server management', () => {
  it('gives a new server the icon picked in its dialog, cut in the picture editor', async () => {
    const { page, context, errors } = await openServer({ brelk_create_server: '!new', brelk_space_avatar: null });
    await page.click('.brelk-rail__add');
    await page.fill('[data-create=server] input[name=name]', 'Beta');
    await page.setInputFiles('[data-create-icon-file]', { name: 'icon.png', mimeType: 'image/png', buffer: PNG });
    await page.locator('[data-crop]').waitFor();
    await page.locator('.zorv-dialog__actions button', { hasText: 'Применить' }).click();
    await page.locator('[data-crop]').waitFor({ state: 'detached' });
    await page.click('button[type=submit][form=brelk-create-form]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_space_avatar'));
    const [avatar] = (await calls(page)).filter((c) => c.cmd === 'brelk_space_avatar');
    assert.deepEqual(avatar.headers, { 'x-mime': 'image/png', 'x-space': '!new' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('refuses a server icon over 8 MB before the editor opens', async () => {
    const { page, context } = await openServer();
    await page.click('[data-server-settings-open]');
    await page.setInputFiles('[data-server-icon-file]', { name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(8 * 1024 * 1024 + 1) });
    await page.getByText('Файл больше 8 МБ').waitFor();
    assert.equal(await page.locator('[data-crop]').count(), 0);
    await context.close();
  });

  it('opens the server on its first open channel and shows a read-only channel’s notice instead of the composer', async () => {
    const { page, context, errors } = await openServer();
    await page.locator('[data-channel="!general"].is-on').waitFor();
    await page.locator('.brelk-composer').waitFor();
    await page.click('[data-channel="!news"] .brelk-channels__open');
    assert.equal(await page.locator('[data-read-only]').innerText(), 'Только чтение — писать сюда могут модераторы и владелец');
    assert.equal(await page.locator('.brelk-composer').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('shows a member’s name in messages in the colour of their custom role', async () => {
    const snap = {
      ...SNAP,
      servers: [{ ...SERVER, roles: { '@me:x': 100, '@ann:x': 30 } }],
      messages: { '!general': [{ id: '$a', author: '@ann:x', text: 'hi', ts: 1_700_000_000_000 }, { id: '$b', author: '@me:x', text: 'yo', ts: 1_700_000_100_000 }] },
    };
    const { page, context } = await openServer({ brelk_snapshot: snap });
    const colour = (id) => page.locator(`[data-message-id="${id}"] .brelk-msg__author`).evaluate((e) => e.style.color);
    assert.equal(await colour('$a'), 'rgb(123, 216, 143)');
    assert.equal(await colour('$b'), '');
    await context.close();
  });

  it('renames the server and its description, sending only what changed, and deletes it after asking', async () => {
    const { page, context } = await openServer({ brelk_space_update: null, brelk_space_delete: null });
    await page.click('[data-server-settings-open]');
    await page.locator('[data-settings-tab=overview]').waitFor();
    assert.equal(await page.locator('[data-server-profile-save]').isDisabled(), true);
    await page.fill('[data-server-profile] input[name=name]', '  Beta ');
    await page.click('[data-server-profile-save]');
    await page.getByText('Сохранено').waitFor();
    await page.fill('[data-server-profile] textarea[name=topic]', '');
    await page.click('[data-server-profile-save]');
    assert.deepEqual(await sent(page, 'brelk_space_update'), [
      { spaceId: '!s1', name: 'Beta', topic: null },
      { spaceId: '!s1', name: 'Beta', topic: '' },
    ]);
    await page.click('[data-server-delete]');
    assert.equal(await page.locator('.zorv-dialog h2').innerText(), 'Удалить сервер «Alpha»?');
    await page.click('[data-manage-confirm]');
    await page.locator('[data-server-settings]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_space_delete'), [{ spaceId: '!s1' }]);
    await context.close();
  });

  it('sets who may invite and who manages channels, one rule at a time', async () => {
    const { page, context } = await openServer({ brelk_space_perms: null });
    await page.click('[data-server-settings-open]');
    await page.click('[data-settings-nav=permissions]');
    assert.equal(await page.locator('[data-server-rule=invite] [data-rule-value="50"]').getAttribute('aria-checked'), 'true');
    await page.click('[data-server-rule=invite] [data-rule-value="50"]');
    await page.click('[data-server-rule=invite] [data-rule-value="0"]');
    await page.click('[data-server-rule=channels] [data-rule-value="100"]');
    assert.deepEqual(await sent(page, 'brelk_space_perms'), [
      { spaceId: '!s1', invite: 0, channels: null },
      { spaceId: '!s1', invite: null, channels: 100 },
    ]);
    await context.close();
  });

  it('renames a channel, changes who sees it and its posting rule, and deletes it from its menu', async () => {
    const { page, context } = await openServer({ brelk_channel_rename: null, brelk_channel_access: null, brelk_channel_delete: null });
    const openMenu = () => page.click('[data-channel="!general"]', { button: 'right' });
    await openMenu();
    await menuItem(page, 'Переименовать канал').click();
    assert.equal(await page.inputValue('[data-manage-dialog=channelRename] input[name=name]'), 'general');
    await page.fill('[data-manage-dialog=channelRename] input[name=name]', ' chat ');
    await page.press('[data-manage-dialog=channelRename] input[name=name]', 'Enter');
    await page.locator('[data-manage-dialog]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_channel_rename'), [{ roomId: '!general', name: 'chat' }]);

    await openMenu();
    await menuItem(page, 'Кто видит канал').hover();
    await menuItem(page, 'Роль «Helper» и выше').click();
    await openMenu();
    await menuItem(page, 'Только чтение').click();
    assert.deepEqual(await sent(page, 'brelk_channel_access'), [
      { serverId: '!s1', channelId: '!general', private: true, readOnly: null, minLevel: 30 },
      { serverId: '!s1', channelId: '!general', private: null, readOnly: true, minLevel: null },
    ]);

    await openMenu();
    await menuItem(page, 'Удалить канал').click();
    assert.equal(await page.locator('.zorv-dialog h2').innerText(), 'Удалить канал «general»?');
    await page.click('[data-manage-confirm]');
    await page.locator('[data-manage-dialog]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_channel_delete'), [{ spaceId: '!s1', roomId: '!general' }]);
    await context.close();
  });

  it('offers a voice channel who sees it but no posting rules', async () => {
    const { page, context } = await openServer({ brelk_channel_access: null });
    await page.click('[data-channel="voice:!talk"]', { button: 'right' });
    const menu = page.locator('[data-voice-menu]');
    assert.equal(await menu.getByText('Только чтение').count(), 0);
    await menu.getByRole('menuitemradio', { name: 'Модераторы и владелец' }).click();
    assert.deepEqual(await sent(page, 'brelk_channel_access'), [
      { serverId: '!s1', channelId: 'voice:!talk', private: true, readOnly: null, minLevel: 50 },
    ]);
    await context.close();
  });

  it('creates a category from the list’s menu and deletes one from its heading', async () => {
    const snap = {
      ...SNAP,
      servers: [{ ...SERVER, categories: [{ id: 'c1', name: 'Main' }] }],
      channels: { '!s1': [...CHANNELS.slice(0, 1), { ...CHANNELS[1], category: 'Main', categoryId: 'c1' }, CHANNELS[2]] },
    };
    const { page, context } = await openServer({ brelk_snapshot: snap, brelk_space_categories: null });
    // A right click on the list itself, between the channels.
    await page.evaluate(() => document.querySelector('[data-server-channels]').dispatchEvent(
      new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 120, clientY: 400 })));
    await menuItem(page, 'Новая категория').click();
    await page.fill('[data-manage-dialog=categoryCreate] input[name=name]', '  Игры ');
    await page.press('[data-manage-dialog=categoryCreate] input[name=name]', 'Enter');
    await page.locator('[data-manage-dialog]').waitFor({ state: 'detached' });
    await page.click('[data-category-title=c1]', { button: 'right' });
    await menuItem(page, 'Удалить категорию').click();
    assert.equal(await page.locator('.zorv-dialog h2').innerText(), 'Удалить категорию «Main»?');
    await page.click('[data-manage-confirm]');
    await page.locator('[data-manage-dialog]').waitFor({ state: 'detached' });
    const [created, deleted] = await sent(page, 'brelk_space_categories');
    assert.equal(created.spaceId, '!s1');
    assert.deepEqual(created.list.map((c) => c.name), ['Main', 'Игры']);
    assert.deepEqual(created.of, { '!general': 'c1' });
    assert.deepEqual(deleted, { spaceId: '!s1', list: [], of: {} });
    await context.close();
  });

  it('makes a channel from a category’s menu inside that category', async () => {
    const snap = {
      ...SNAP,
      servers: [{ ...SERVER, categories: [{ id: 'c1', name: 'Main' }] }],
      channels: { '!s1': [...CHANNELS.slice(0, 1), { ...CHANNELS[1], category: 'Main', categoryId: 'c1' }, CHANNELS[2]] },
    };
    const { page, context } = await openServer({ brelk_snapshot: snap, brelk_create_channel: '!new', brelk_space_categories: null });
    await page.click('[data-category-title=c1]', { button: 'right' });
    await menuItem(page, 'Новый канал').click();
    await page.fill('[data-create=channel] input[name=name]', 'plans');
    await page.click('button[type=submit][form=brelk-create-form]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_space_categories'));
    assert.deepEqual(await sent(page, 'brelk_space_categories'), [{ spaceId: '!s1', list: [{ id: 'c1', name: 'Main' }], of: { '!general': 'c1', '!new': 'c1' } }]);
    await context.close();
  });

  // A leave still under way when another of these dialogs opens: that dialog works on its own, and the
  // leave's end (gone from the server, or a failure) leaves it open and without the leave's error.
  for (const { leave, ended } of [
    { leave: null, ended: (page) => page.locator('[data-server-channels]').waitFor({ state: 'detached' }) },
    { leave: { fail: 'leave: forbidden' }, ended: (page) => page.locator('.brelk-toast', { hasText: 'Не получилось: ' }).waitFor() },
  ]) {
    it(`keeps a dialog opened during a leave that ${leave ? 'fails' : 'goes through'}`, async () => {
      const { page, context } = await openServer({ brelk_leave: leave, brelk_space_categories: null });
      await holdAnswers(page, ['brelk_leave', 'brelk_space_categories']);
      await page.click('[data-server="!s1"] button', { button: 'right' });
      await menuItem(page, 'Покинуть сервер').click();
      await page.click('[data-manage-confirm]');
      await untilHeld(page, 'brelk_leave');

      // The question stands over the list: the next dialog is opened as a shortcut would.
      await page.evaluate(() => document.querySelector('[data-server-channels]').dispatchEvent(
        new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 120, clientY: 400 })));
      await menuItem(page, 'Новая категория').dispatchEvent('click');
      await page.fill('[data-manage-dialog=categoryCreate] input[name=name]', 'Игры');
      await page.press('[data-manage-dialog=categoryCreate] input[name=name]', 'Enter');
      await untilHeld(page, 'brelk_space_categories');

      await release(page, 'brelk_leave');
      await ended(page);
      const open = page.locator('.zorv-scrim:not([inert]) [data-manage-dialog=categoryCreate]');
      assert.equal(await open.count(), 1);
      assert.equal(await page.locator('[data-manage-error], .zorv-dialog [role=alert]').count(), 0);

      await release(page, 'brelk_space_categories');
      await page.locator('[data-manage-dialog=categoryCreate]').waitFor({ state: 'detached' });
      assert.deepEqual(await sent(page, 'brelk_leave'), [{ roomId: '!s1' }]);
      assert.deepEqual((await sent(page, 'brelk_space_categories')).map((c) => c.list.map((k) => k.name)), [['Игры']]);
      await context.close();
    });
  }

  // A create still under way when another dialog opens: the create's end (made, or a failure) leaves that
  // dialog open, neither busy nor given the create's error, and what was made still gets its icon or its
  // category.
  const CATEGORY_SNAP = {
    ...SNAP,
    servers: [{ ...SERVER, categories: [{ id: 'c1', name: 'Main' }] }],
    channels: { '!s1': [CHANNELS[0], { ...CHANNELS[1], category: 'Main', categoryId: 'c1' }, CHANNELS[2]] },
  };
  const CREATES = [
    {
      what: 'server',
      answers: (made) => ({ brelk_create_server: made, brelk_space_avatar: null }),
      async start(page) {
        await page.click('.brelk-rail__add');
        await page.fill('[data-create=server] input[name=name]', 'Beta');
        await page.setInputFiles('[data-create-icon-file]', { name: 'icon.png', mimeType: 'image/png', buffer: PNG });
        await page.locator('.zorv-dialog__actions button', { hasText: 'Применить' }).click();
        await page.locator('[data-crop]').waitFor({ state: 'detached' });
      },
      openOther: (page) => page.click('[data-open-join]'),
      other: '[data-join-dialog]',
      followUp: 'brelk_space_avatar',
      async made(page) {
        await emit(page, 'brelk://update', {
          servers: [SERVER, { id: '!new', name: 'Beta', short: 'BE', hue: 90, memberIds: ['@me:x'], members: 1, myLevel: 100, levels: {} }],
          channels: { ...SNAP.channels, '!new': [{ id: '!lobby', kind: 'text', name: 'lobby' }] },
        });
        await page.locator('[data-server="!new"].is-on').waitFor();
        await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_space_avatar'));
        assert.deepEqual((await calls(page)).find((c) => c.cmd === 'brelk_space_avatar').headers, { 'x-mime': 'image/png', 'x-space': '!new' });
        assert.equal(await page.locator('[data-invite-dialog]').count(), 0);
      },
    },
    {
      what: 'channel',
      answers: (made) => ({ brelk_snapshot: CATEGORY_SNAP, brelk_create_channel: made, brelk_space_categories: null }),
      async start(page) {
        await page.click('[data-category-title=c1]', { button: 'right' });
        await menuItem(page, 'Новый канал').click();
        await page.fill('[data-create=channel] input[name=name]', 'plans');
      },
      // A second new channel, outside the category, opened as a shortcut would.
      openOther: (page) => page.locator('[data-server-channels] [data-add-channel]').dispatchEvent('click'),
      other: '[data-create=channel]',
      followUp: 'brelk_space_categories',
      async made(page) {
        await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_space_categories'));
        assert.deepEqual(await sent(page, 'brelk_space_categories'), [{ spaceId: '!s1', list: [{ id: 'c1', name: 'Main' }], of: { '!general': 'c1', '!new': 'c1' } }]);
      },
    },
  ];
  for (const create of CREATES) {
    for (const fails of [false, true]) {
      it(`keeps a dialog opened while a new ${create.what} ${fails ? 'fails' : 'is made'}`, async () => {
        const cmd = `brelk_create_${create.what}`;
        const { page, context } = await openServer(create.answers(fails ? { fail: 'create: forbidden' } : '!new'));
        await holdAnswers(page, [cmd]);
        await create.start(page);
        await page.click('button[type=submit][form=brelk-create-form]');
        await untilHeld(page, cmd);
        await create.openOther(page);
        const other = page.locator(`.zorv-scrim:not([inert]) ${create.other}`);
        await other.waitFor();

        await release(page, cmd);
        if (fails) await page.locator('.brelk-toast', { hasText: 'Не получилось: ' }).waitFor();
        else await create.made(page);
        assert.equal(await other.count(), 1);
        assert.equal(await page.locator('.zorv-scrim:not([inert]) :is([role=alert], [aria-busy])').count(), 0);
        assert.equal((await sent(page, cmd)).length, 1);
        if (fails) assert.deepEqual(await sent(page, create.followUp), []);
        await context.close();
      });
    }
  }

  it('makes a read-only text channel and leaves the server after asking', async () => {
    const { page, context } = await openServer({ brelk_create_channel: '!new', brelk_leave: null });
    await page.click('[data-server-channels] [data-add-channel]');
    await page.fill('[data-create=channel] input[name=name]', 'rules');
    await page.getByText('Только чтение — писать могут модераторы и владелец').click();
    await page.click('button[type=submit][form=brelk-create-form]');
    await page.locator('[data-create=channel]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_create_channel'), [{ serverId: '!s1', name: 'rules', voice: false, private: false, readOnly: true }]);

    await page.click('[data-server="!s1"] button', { button: 'right' });
    await menuItem(page, 'Покинуть сервер').click();
    assert.equal(await page.locator('.zorv-dialog h2').innerText(), 'Покинуть «Alpha»?');
    await page.click('[data-manage-confirm]');
    await page.locator('[data-manage-dialog]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_leave'), [{ roomId: '!s1' }]);
    await context.close();
  });
});
