// Joining through invite links in the built page against a shell double: an invite card's one click, the
// request that a member answers later, the link's voice channel, and a server the user is already on.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, emit, QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SHORT_LINK = 'https://join.zorv.org/t/AbCd1234';
// Alpha (!s1) with its voice channel !talk, as a compact join link.
const ALPHA_TALK = 'https://join.zorv.org/brelk/join#2.~czE.id.0123456789abcdef.QWxwaGE..~dGFsaw';
const SNAP = {
  me: '@me:x',
  users: { '@me:x': { name: 'Me', hue: 10 }, '@ann:x': { name: 'Ann', hue: 200 } },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x', '@ann:x'], members: 2, myLevel: 0, levels: { invite: 50, links: 50 } }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }, { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: [] }] },
  friends: { friends: [], incoming: [], outgoing: [] },
  messages: {
    '!general': [
      { id: '$1', author: '@ann:x', text: `come over ${SHORT_LINK}`, ts: 1000, time: '00:00' },
      { id: '$2', author: '@ann:x', text: `talk here ${ALPHA_TALK}`, ts: 2000, time: '00:01' },
    ],
  },
  ...QUIET_ACCOUNT,
};

async function open(answers) {
  const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['a@x'], ...answers });
  await page.goto(`${pages.server.url}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.locator('[data-view=chat][data-room="!general"]').waitFor();
  return { page, context, errors };
}

const sent = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
const text = async (locator) => (await locator.innerText()).replace(/\s+/g, ' ').trim();

describe('invite cards and the join dialog', () => {
  it('a card’s “Join” joins without a second click; a knock shows the request, and the server’s arrival opens it', async () => {
    const { page, context, errors } = await open({
      brelk_link_info: { serverId: '!s2', name: 'Guild', by: 'Ann', channel: null, registration: null },
      brelk_join_link: { serverId: '!s2', name: 'Guild', channel: null, joined: false },
    });
    const card = page.locator('[data-invite-card="!s2"]');
    assert.equal(await text(card), 'Ann приглашает на сервер Guild Присоединиться');
    await card.locator('[data-invite-card-join]').click();
    const pending = page.locator('[data-join-pending="!s2"]');
    await pending.waitFor();
    assert.equal(await text(pending.locator('strong')), 'Запрос в «Guild» отправлен');
    assert.deepEqual(await sent(page, 'brelk_join_link'), [{ link: SHORT_LINK }]);
    assert.equal(await text(page.locator('.zorv-dialog__actions')), 'Закрыть');

    // The server and then its rooms come in one after another; one join is one toast.
    await emit(page, 'brelk://notice', { code: 'invited', args: { room: '!s2', name: 'Guild' } });
    await emit(page, 'brelk://update', {
      servers: [...SNAP.servers, { id: '!s2', name: 'Guild', short: 'GU', hue: 90, memberIds: ['@me:x'], members: 1, myLevel: 0, levels: {} }],
      channels: { ...SNAP.channels, '!s2': [{ id: '!hall', kind: 'text', name: 'hall' }] },
    });
    await page.locator('[data-join-dialog]').waitFor({ state: 'detached' });
    await page.locator('.brelk-toast', { hasText: 'Вы на сервере «Guild»' }).waitFor();
    await emit(page, 'brelk://notice', { code: 'invited', args: { room: '!voice', name: 'Voice' } });
    assert.deepEqual(await page.locator('.brelk-toast').evaluateAll((ts) => ts.map((t) => t.textContent.includes('Вы на сервере «Guild»'))), [true]);
    await page.locator('[data-view=chat][data-room="!hall"]').waitFor();
    assert.deepEqual(await sent(page, 'brelk_join_link'), [{ link: SHORT_LINK }]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a link to a voice channel of a server the user is on opens the server and joins the call', async () => {
    const { page, context, errors } = await open({
      brelk_link_info: { serverId: '!s1', name: 'Alpha', by: null, channel: '!talk', registration: null },
      brelk_join_link: { serverId: '!s1', name: 'Alpha', channel: '!talk', joined: true },
    });
    const card = page.locator('[data-message-id="$2"] [data-invite-card="!s1"]');
    assert.equal(await text(card.locator('[data-invite-card-channel]')), 'Голосовой «Talk»');
    const openButton = card.locator('[data-invite-card-open]');
    assert.equal(await text(openButton), 'Вы уже здесь — открыть канал');
    await openButton.click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_voice_join'));
    assert.deepEqual((await sent(page, 'brelk_voice_join')).map((a) => a.roomId), ['voice:!talk']);
    assert.deepEqual(await sent(page, 'brelk_join_link'), []);

    // The same link pasted into the join dialog: the card says so, and “Open” goes the same way.
    await page.click('.brelk-rail__add');
    await page.click('[data-open-join]');
    const input = page.locator('input[data-join-link]');
    await input.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute('data-join-link')), true);
    await input.fill(ALPHA_TALK);
    const known = page.locator('[data-join-card="!s1"]');
    await known.waitFor();
    assert.equal(await text(known), '✓ Alpha Вы уже на этом сервере');
    const submit = page.locator('[data-join-submit]');
    assert.equal(await text(submit), 'Открыть');
    await submit.click();
    await page.locator('[data-join-dialog]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_join_link'), [{ link: ALPHA_TALK }]);
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'brelk_voice_join').length === 2);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a voice channel the new server lists only later is joined once it shows up', async () => {
    const harbor = 'https://join.zorv.org/brelk/join#2.~czM.id.0123456789abcdef.SGFyYm9y..~ZW5naW5l';
    const { page, context, errors } = await open({
      brelk_link_info: { serverId: '!s3', name: 'Harbor', by: null, channel: '!engine', registration: null },
      brelk_join_link: { serverId: '!s3', name: 'Harbor', channel: '!engine', joined: false },
    });
    await page.click('.brelk-rail__add');
    await page.click('[data-open-join]');
    await page.locator('input[data-join-link]').fill(harbor);
    await page.locator('[data-join-card="!s3"]').waitFor();
    assert.equal(await text(page.locator('[data-join-card="!s3"]')), 'Harbor Приглашение на сервер · сразу в канал');
    await page.locator('[data-join-submit]').click();
    await page.locator('[data-join-pending="!s3"]').waitFor();
    const harborServer = { id: '!s3', name: 'Harbor', short: 'HA', hue: 90, memberIds: ['@me:x'], members: 1, myLevel: 0, levels: {} };
    await emit(page, 'brelk://update', { servers: [...SNAP.servers, harborServer], channels: { ...SNAP.channels, '!s3': [{ id: '!deck', kind: 'text', name: 'deck' }] } });
    await page.locator('[data-view=chat][data-room="!deck"]').waitFor();
    await page.locator('.brelk-toast', { hasText: 'Вы на сервере «Harbor»' }).waitFor();
    assert.deepEqual(await sent(page, 'brelk_voice_join'), []);
    await emit(page, 'brelk://update', {
      channels: { ...SNAP.channels, '!s3': [{ id: '!deck', kind: 'text', name: 'deck' }, { id: 'voice:!engine', kind: 'voice', name: 'Engine room', voice: [] }] },
    });
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_voice_join'));
    assert.deepEqual((await sent(page, 'brelk_voice_join')).map((a) => a.roomId), ['voice:!engine']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
