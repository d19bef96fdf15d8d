// The server settings and the member action dialogs in the built page, against a shell double.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { monoWav } from '../support/wav.mjs';
import { calls, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SERVER = {
  id: '!s1', name: 'Alpha', short: 'AL', hue: 40,
  memberIds: ['@me:x', '@ann:x', '@bob:x'], members: 3,
  roles: { '@me:x': 100, '@ann:x': 50 }, myLevel: 100,
  levels: { kick: 50, ban: 50, redact: 50, power: 50, channels: 50, invite: 50 },
  thresholds: { invite: 50, kick: 50, ban: 50, redact: 50, power: 50, channels: 50, pin: 50, mention: 50, voice: 50 },
  mode: 'closed',
  customRoles: [{ id: 'helper', name: 'Helper', color: '#7BD88F', level: 30 }],
  timeouts: {},
};
const SNAP = {
  me: '@me:x',
  users: { '@ann:x': { name: 'Ann', hue: 200 }, '@bob:x': { name: 'Bob', hue: 100 } },
  servers: [SERVER],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }] },
  messages: {},
  dms: [],
  groups: [],
  voice: null,
  recovery: 'enabled',
  newDevices: [],
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};
const AUDIT = [
  { ts: 3000, actor: '@me:x', action: 'ban', target: '@carl:x', detail: 'spam' },
  { ts: 2000, actor: '@ann:x', action: 'kick', target: '@bob:x', detail: 'told by @brelk-gate:x' },
  { ts: 1000, actor: '@brelk-gate:x', action: 'link_create', target: 'L1', detail: '' },
];

async function openSettings(answers = {}) {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, {
    brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: [],
    brelk_space_bans: [{ userId: '@carl:x', reason: 'spam' }], brelk_audit_log: AUDIT, ...answers,
  });
  await page.goto(`${pages.server.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.click('[data-server="!s1"] button');
  await page.click('[data-server-settings-open]');
  await page.locator('[data-settings-tab=overview]').waitFor();
  await page.click('[data-settings-nav=members]');
  await page.locator('[data-settings-tab=members]').waitFor();
  return { page, context, errors };
}

const sent = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);

describe('server settings', () => {
  it('bans a member from the members tab with a reason, and lists the banned', async () => {
    const { page, context, errors } = await openSettings({ brelk_member_ban: 0 });
    assert.equal(await page.locator('[data-settings-member="@me:x"] [data-member-ban]').count(), 0);
    assert.equal(await page.locator('[data-banned-list] [data-banned="@carl:x"]').innerText(), 'carl\nspam\nРазбанить');
    await page.click('[data-settings-member="@bob:x"] [data-member-ban]');
    const dialog = page.locator('.zorv-dialog');
    assert.equal(await dialog.locator('h2').innerText(), 'Забанить Bob?');
    assert.ok(await page.locator('[data-people-purge]').isVisible());
    await page.fill('[data-people-dialog=ban] input[name=reason]', '  ads  ');
    await page.click('[data-people-confirm]');
    await page.locator('[data-people-dialog]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_member_ban'), [{ spaceId: '!s1', userId: '@bob:x', reason: 'ads', purgeHours: null }]);
    await page.getByText('Bob забанен(а)').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('keeps the kick dialog open with one line when the server refuses', async () => {
    const { page, context } = await openSettings({ brelk_member_kick: { fail: 'kick: M_FORBIDDEN: no' } });
    await page.click('[data-settings-member="@ann:x"] [data-member-kick]');
    await page.click('[data-people-confirm]');
    assert.equal(await page.locator('[data-people-error]').innerText(), 'Нет прав на это действие.');
    assert.deepEqual(await sent(page, 'brelk_member_kick'), [{ spaceId: '!s1', userId: '@ann:x', reason: null }]);
    await context.close();
  });

  it('times a member out from the member menu', async () => {
    const { page, context } = await openSettings({ brelk_member_timeout: null });
    await page.click('[data-settings-close]');
    await page.click('[data-view=members] [data-member="@bob:x"]', { button: 'right' });
    await page.getByRole('menuitem', { name: 'Модерация' }).hover();
    await page.getByRole('menuitem', { name: 'Тайм-аут…' }).click();
    await page.locator('[data-timeout-dialog="@bob:x"]').waitFor();
    assert.equal(
      await page.locator('.zorv-dialog__sub').innerText(),
      'Пока идёт тайм-аут, Bob может читать, но не может писать, ставить реакции и говорить в голосовых каналах «Alpha». Снимется сам по истечении срока — Brelk любого модератора в сети.',
    );
    assert.equal(await page.locator('[data-timeout-dialog] input[value="10"]').isChecked(), true);
    await page.check('[data-timeout-dialog] input[value="60"]');
    await page.click('[data-timeout-confirm]');
    await page.locator('[data-timeout-dialog]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_member_timeout'), [{ spaceId: '!s1', userId: '@bob:x', minutes: 60, reason: null }]);
    await page.getByText('Bob: тайм-аут на 1 час').waitFor();
    await context.close();
  });

  it('sends one threshold from the permission grid', async () => {
    const { page, context } = await openSettings({ brelk_space_thresholds: null });
    await page.click('[data-settings-nav=roles]');
    await page.click('[data-permission=kick] [data-grid-role=mod]');
    assert.deepEqual(await sent(page, 'brelk_space_thresholds'), [{ spaceId: '!s1', thresholds: { kick: 100 } }]);
    assert.equal(await page.locator('[data-permission=power] [data-grid-role=member]').isDisabled(), true);
    await context.close();
  });

  it('shows the audit log in words, without the service account’s own entries, and searches it', async () => {
    const { page, context } = await openSettings();
    await page.click('[data-settings-nav=audit]');
    const rows = page.locator('[data-audit-list] li');
    await rows.first().waitFor();
    const lines = async () => (await rows.locator('.brelk-audit__line').allInnerTexts()).map((t) => t.replace(/\s+/g, ' '));
    assert.deepEqual(await lines(), ['me забанил(а) carl — spam', 'Ann выгнал(а) Bob — told by @brelk-gate:x']);
    await page.fill('input[name=audit-search]', 'ann');
    assert.deepEqual(await lines(), ['Ann выгнал(а) Bob — told by @brelk-gate:x']);
    await page.fill('input[name=audit-search]', 'nobody');
    assert.equal(await page.locator('[data-audit-empty]').innerText(), 'Ничего не нашли.');
    await context.close();
  });

  it('creates a role at a free level below the moderator and refuses a built-in name', async () => {
    const { page, context } = await openSettings({ brelk_space_roles: null });
    await page.click('[data-settings-nav=roles]');
    await page.fill('[data-role-new] input[name=role-name]', 'Owner');
    await page.press('[data-role-new] input[name=role-name]', 'Enter');
    await page.getByText('Роль «Owner» уже есть').waitFor();
    await page.fill('[data-role-new] input[name=role-name]', ' Guard ');
    await page.click('[data-role-new] button[type=submit]');
    await page.getByText('Роль «Guard» создана').waitFor();
    const [sentRoles] = await sent(page, 'brelk_space_roles');
    assert.equal(sentRoles.spaceId, '!s1');
    assert.deepEqual(sentRoles.list.map(({ name, color, level }) => [name, color, level]), [['Helper', '#7BD88F', 30], ['Guard', '#5C9DFF', 40]]);
    assert.match(sentRoles.list[1].id, /^[0-9a-z]{6}$/);
    assert.equal(await page.locator('[data-role-new] input[name=role-name]').inputValue(), '');
    await context.close();
  });

  it('asks before making the server a community', async () => {
    const { page, context } = await openSettings({ brelk_server_mode: null });
    await page.click('[data-settings-nav=permissions]');
    assert.equal(await page.locator('[data-server-mode=closed]').getAttribute('aria-checked'), 'true');
    await page.click('[data-server-mode=closed]');
    await page.click('[data-server-mode=community]');
    await page.locator('[data-mode-confirm]').getByRole('button', { name: 'Отмена' }).click();
    assert.deepEqual(await sent(page, 'brelk_server_mode'), []);
    await page.click('[data-server-mode=community]');
    await page.locator('[data-mode-confirm]').getByRole('button', { name: 'Сделать сообществом' }).click();
    await page.getByText('Сервер стал сообществом — он в каталоге «Найти сервер»').waitFor();
    assert.deepEqual(await sent(page, 'brelk_server_mode'), [{ spaceId: '!s1', mode: 'community' }]);
    await context.close();
  });

  it('plays a server sound in a call through the page decoder and holds a second click back', async () => {
    const wav = monoWav(4800, 48_000, (i) => Math.round(8000 * Math.sin(i / 5)));
    const sound = { id: 'a1b2c3d4e5f6', name: 'boom', emoji: '💥', mxc: 'mxc://x/boom' };
    const snap = {
      ...SNAP,
      servers: [{ ...SERVER, sounds: [sound] }],
      channels: { '!s1': [...SNAP.channels['!s1'], { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: ['@me:x'] }] },
      voice: { serverId: '!s1', channelId: 'voice:!talk', streams: [], members: [{ userId: '@me:x' }] },
    };
    const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
    const page = await context.newPage();
    await withShell(page, { brelk_restore: true, brelk_snapshot: snap, brelk_emails: [], brelk_sound_send: null, brelk_sound_bytes: [...wav], brelk_play_pcm: null });
    await page.goto(`${pages.server.url}/index.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.click('[data-voice-control=soundboard]');
    await page.click('[data-soundboard] [data-sound="a1b2c3d4e5f6"]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_play_pcm'));
    assert.deepEqual(await sent(page, 'brelk_sound_send'), [{ id: 'a1b2c3d4e5f6' }]);
    await page.click('[data-soundboard] [data-sound="a1b2c3d4e5f6"]');
    await page.getByText('Не чаще одного звука в 3 секунды').waitFor();
    assert.equal((await sent(page, 'brelk_sound_send')).length, 1);
    await context.close();
  });

  it('shows a timed-out user a notice in place of the composer and keeps them out of voice channels', async () => {
    const until = Date.now() + 90 * 60_000;
    const snap = {
      ...SNAP,
      servers: [{ ...SERVER, myLevel: 0, roles: { '@me:x': -1 }, myTimeout: { until, reason: 'flood' }, timeouts: { '@me:x': until } }],
      channels: { '!s1': [...SNAP.channels['!s1'], { id: 'voice:!talk', kind: 'voice', name: 'Talk' }] },
    };
    const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
    const page = await context.newPage();
    await withShell(page, { brelk_restore: true, brelk_snapshot: snap, brelk_emails: [] });
    await page.goto(`${pages.server.url}/index.html`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    const notice = await page.locator('[data-timeout-notice]').innerText();
    assert.match(notice, /^У вас тайм-аут до .+ \(ещё 1 ч (29|30) мин\) — пока можно только читать\. Причина: flood$/);
    assert.equal(await page.locator('.brelk-composer').count(), 0);
    assert.equal(await page.locator('[data-server-settings-open]').count(), 0);
    await page.click('[data-channel="voice:!talk"] .brelk-channels__open');
    await page.getByText(/^У вас тайм-аут на этом сервере до \d\d:\d\d — голосовые каналы пока недоступны\.$/).waitFor();
    assert.equal((await calls(page)).some((c) => c.cmd === 'brelk_voice_join'), false);
    await context.close();
  });

  it('names an emoji after its file in Latin and asks before replacing one of the same name', async () => {
    const snap = { ...SNAP, servers: [{ ...SERVER, emoji: [{ name: 'kot_murzik', mxc: 'mxc://x/old' }] }] };
    const { page, context } = await openSettings({ brelk_snapshot: snap, brelk_emoji_add: null });
    await page.click('[data-settings-nav=assets]');
    await page.setInputFiles('input[name=emoji-file]', { name: 'Кот Мурзик.png', mimeType: 'image/png', buffer: Buffer.from([137, 80, 78, 71]) });
    assert.equal(await page.inputValue('input[name=emoji-name]'), 'kot_murzik');
    await page.click('[data-emoji-section] button[type=submit]');
    await page.getByRole('button', { name: 'Заменить' }).click();
    await page.getByText('Эмодзи добавлен').waitFor();
    assert.equal((await calls(page)).filter((c) => c.cmd === 'brelk_emoji_add').length, 1);
    assert.equal(await page.inputValue('input[name=emoji-name]'), '');
    await context.close();
  });
});
