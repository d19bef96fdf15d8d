import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { resolve } from 'node:path';
import { decodePng, emit, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob', hue: 100, presence: 'online' }, '@ann:x': { name: 'Ann', hue: 200, presence: 'idle' } },
  servers: [
    { id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x', '@ann:x'] },
    { id: '!s2', name: 'Beta', short: 'BE', hue: 90, memberIds: ['@me:x'] },
    { id: '!s3', name: 'Gamma', short: 'GA', hue: 150, memberIds: ['@me:x'], mentions: 2 },
  ],
  channels: {
    '!s1': [
      { id: '!general', kind: 'text', name: 'general' },
      { id: '!games', kind: 'text', name: 'games' },
      { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: ['@ann:x'] },
    ],
    '!s2': [{ id: '!news', kind: 'text', name: 'news' }],
    '!s3': [{ id: '!gen3', kind: 'text', name: 'general' }],
  },
  messages: { '!general': [{ id: '$1', author: '@ann:x', text: 'the plan for tonight', ts: 1000, time: '00:00' }] },
  dms: [{ roomId: '!dm', userId: '@bob:x', unread: 1, ts: 5 }],
  groups: [],
  voice: null,
  recovery: 'enabled',
  newDevices: [],
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};

async function open(query, answers = {}, init) {
  const context = await pages.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['a@x'], ...answers });
  if (init) await page.addInitScript(init);
  await page.goto(`${pages.server.url}/index.html${query}`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.locator('.brelk-rail').waitFor();
  return { page, context, errors };
}

const crumbs = async (page) => (await page.locator('.brelk-crumbs').innerText()).replace(/\s+/g, ' ').trim();

describe('keyboard paths', () => {
  it('Ctrl+K in the Russian layout opens the switcher; a hash query opens a channel; Escape closes', async () => {
    const { page, context, errors } = await open('');
    assert.equal(await crumbs(page), 'Alpha / #general');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyK');
    await page.keyboard.up('Control');
    const box = page.locator('[role="dialog"][aria-label="Найти или начать беседу"]');
    await box.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')), 'Куда перейти? Человек, канал или сервер');
    await page.keyboard.type('#ga');
    assert.deepEqual(await page.locator('.brelk-qs__row .brelk-qs__name').allInnerTexts(), ['games', 'general']);
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    assert.equal(await crumbs(page), 'Alpha / #games');

    await page.keyboard.press('Control+KeyK');
    await box.waitFor();
    await page.keyboard.type('tonight');
    await page.locator('.brelk-qs__hit mark').waitFor();
    assert.equal(await page.locator('.brelk-qs__hit mark').innerText(), 'tonight');
    await page.keyboard.press('Escape');
    await box.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+KeyK');
    await box.waitFor();
    await page.keyboard.press('Control+KeyK');
    await box.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('Alt+arrows move between channels; Ctrl+/ lists the keys and Escape closes it', async () => {
    const { page, context } = await open('');
    await page.keyboard.press('Alt+ArrowDown');
    assert.equal(await crumbs(page), 'Alpha / #games');
    await page.keyboard.press('Alt+ArrowDown');
    assert.equal(await crumbs(page), 'Alpha / #general');
    await page.keyboard.press('Alt+ArrowUp');
    assert.equal(await crumbs(page), 'Alpha / #games');
    await page.keyboard.press('Control+Slash');
    const keys = page.locator('[role="dialog"][aria-label="Горячие клавиши"]');
    await keys.waitFor();
    await page.keyboard.type('ctrl');
    const rows = await page.locator('.brelk-keys__row').count();
    assert.equal(rows, 5);
    // overlays stop Alt+arrows
    await page.keyboard.press('Alt+ArrowDown');
    assert.equal(await crumbs(page), 'Alpha / #games');
    await page.keyboard.press('Escape');
    await keys.waitFor({ state: 'detached' });
    await context.close();
  });

  it('in English the switcher and the shortcut list speak English', async () => {
    const { page, context } = await open('?lang=en');
    await page.keyboard.press('Control+KeyK');
    await page.locator('[role="dialog"][aria-label="Find or start a conversation"]').waitFor();
    assert.equal(await page.locator('.brelk-qs__caption').first().innerText(), 'Recent · tip: @ people, # channels, ! voice, * servers');
    assert.equal(await page.locator('.brelk-qs__row .brelk-qs__name').first().innerText(), 'Saved Messages');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+Slash');
    await page.locator('[role="dialog"][aria-label="Keyboard shortcuts"]').waitFor();
    assert.equal(await page.locator('.brelk-keys__group').first().innerText(), 'NAVIGATION');
    await context.close();
  });
});

describe('server rail', () => {
  it('dragging the third server onto the first reorders and remembers it', async () => {
    const { page, context } = await open('');
    const order = () => page.locator('.brelk-rail__servers [data-server]').evaluateAll((els) => els.map((e) => e.dataset.server));
    assert.deepEqual(await order(), ['!s1', '!s2', '!s3']);
    await page.dragAndDrop('[data-server="!s3"] button', '[data-server="!s1"] button');
    assert.deepEqual(await order(), ['!s3', '!s1', '!s2']);
    assert.equal(await page.evaluate(() => localStorage.getItem('brelk.serverOrder')), JSON.stringify(['!s3', '!s1', '!s2']));
    await page.click('[data-server="!s2"] button');
    assert.equal(await crumbs(page), 'Beta / #news');
    assert.equal(await page.locator('[data-server="!s1"] .brelk-rail__badge').getAttribute('title'), 'В голосовых: 1');
    await context.close();
  });

  it('the side list resizes between 240 and 420 px and a double click resets it', async () => {
    const { page, context } = await open('');
    const handle = page.locator('.brelk-resizer');
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + 3, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(10, box.y + 100);
    await page.mouse.up();
    const width = () => page.evaluate(() => getComputedStyle(document.querySelector('.brelk-side')).width);
    assert.equal(await width(), '240px');
    assert.equal(await page.evaluate(() => localStorage.getItem('brelk.sideWidth')), '240');
    await handle.dblclick();
    assert.equal(await width(), '248px');
    assert.equal(await page.evaluate(() => localStorage.getItem('brelk.sideWidth')), null);
    await context.close();
  });
});

describe('themes', () => {
  it('paints the rail in the colour of each theme', async () => {
    const seen = {};
    for (const theme of ['dark', 'light']) {
      const { page, context } = await open(`?theme=${theme}`);
      const want = await page.evaluate(() => getComputedStyle(document.querySelector('.brelk-rail')).backgroundColor);
      const shot = decodePng(await page.screenshot({ clip: { x: 20, y: 700, width: 2, height: 2 } }));
      seen[theme] = shot.pixel(0, 0);
      assert.equal(`rgb(${seen[theme].join(', ')})`, want);
      await context.close();
    }
    assert.notDeepEqual(seen.dark, seen.light);
  });
});

describe('updates', () => {
  it('the update button shows download progress, then the error view with Later', async () => {
    const { page, context, errors } = await open('', {
      brelk_update_check: { current: '0.5.14', available: true, version: '0.5.15', notes: null },
      'plugin:app|version': '0.5.14',
    });
    await page.evaluate(() => {
      const real = window.fetch;
      window.fetch = (url, init) =>
        String(url).endsWith('/brelk_update_install')
          ? new Promise((resolve) => (window.__endInstall = () => resolve(new Response('code:update_tampered: подпись неверна', { status: 500 }))))
          : real(url, init);
    });
    await page.click('button.upd');
    const panel = page.locator('[role="dialog"][aria-label="Обновление Brelk"]');
    await panel.waitFor();
    assert.equal(await page.locator('.brelk-upd__title').innerText(), 'Скачиваем Brelk 0.5.15');
    await emit(page, 'brelk://update-progress', { done: Math.round(12.3 * 1048576), total: Math.round(29.1 * 1048576) });
    await page.waitForFunction(() => document.querySelector('.brelk-upd__pct')?.textContent === '42% · 12.3 / 29.1 МБ');
    assert.equal(await page.locator('.brelk-upd__bar').getAttribute('aria-valuenow'), '42');
    assert.equal(await page.locator('.brelk-upd__steps li.on').innerText(), 'Скачиваем');
    await page.waitForTimeout(900);
    await emit(page, 'brelk://update-progress', { done: Math.round(14.3 * 1048576), total: Math.round(29.1 * 1048576) });
    await page.locator('.brelk-upd__speed').waitFor();
    assert.match(await page.locator('.brelk-upd__speed').innerText(), /МБ\/с · ≈ \d+ с/);
    await page.evaluate(() => window.__endInstall());
    await page.locator('.brelk-upd__error').waitFor();
    assert.equal(await page.locator('.brelk-upd__title').innerText(), 'Не удалось обновиться');
    await page.click('text=Позже');
    await panel.waitFor({ state: 'detached' });
    assert.ok(await page.locator('button.upd').isVisible());
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('announces a new version once with a toast that opens the release notes', async () => {
    const { page, context } = await open('?lang=en', { 'plugin:app|version': '0.5.14', brelk_update_check: { current: '0.5.14', available: false } }, () =>
      localStorage.setItem('brelk.lastVersion', '0.5.13'),
    );
    const toast = page.locator('.brelk-toast', { hasText: 'Brelk was updated to 0.5.14' });
    await toast.waitFor();
    await toast.locator('text=What’s new').click();
    await page.locator('.zorv-window-body[data-scene="settings"]').waitFor();
    assert.equal(await page.evaluate(() => location.search), '?page=about');
    await context.close();
  });
});

describe('status layer', () => {
  it('shows at most two bars by precedence, in both languages', async () => {
    for (const [lang, first] of [['ru', 'Нет интернета. Сообщения отправятся, когда связь вернётся.'], ['en', 'No internet. Messages will be sent when you’re back online.']]) {
      const snap = {
        ...SNAP,
        conn: { state: 'offline', retryInMs: 65000, attempt: 2, detail: 'dns error', softLogout: false },
        newDevices: [{ id: 'DEV', name: 'Phone' }],
        recovery: 'disabled',
      };
      const { page, context } = await open(`?lang=${lang}`, { brelk_snapshot: snap });
      await page.locator('.brelk-sbar').first().waitFor();
      assert.deepEqual(await page.locator('.brelk-sbar').evaluateAll((els) => els.map((e) => e.dataset.bar)), ['conn', 'dev:DEV']);
      assert.equal(await page.locator('[data-bar="conn"] .brelk-sbar__text span').innerText(), first);
      assert.match(await page.locator('.brelk-sbar__count').innerText(), /1:0\d/);
      assert.equal(await page.locator('[data-bar="dev:DEV"]').getAttribute('role'), 'alert');
      await page.click('[data-bar="conn"] .brelk-sbar__link');
      assert.equal(await page.locator('.brelk-sbar__detail').innerText(), 'dns error');
      await page.click('[data-bar="conn"] .zorv-btn');
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_conn_retry'));
      await context.close();
    }
  });

  it('floats toasts over the message composer, and the alone hint shows in an empty call', async () => {
    const { page, context } = await open('');
    await page.evaluate(() => {
      const c = document.createElement('div');
      c.dataset.composer = '';
      Object.assign(c.style, { position: 'fixed', left: '400px', top: '730px', width: '600px', height: '50px' });
      document.body.appendChild(c);
    });
    await emit(page, 'brelk://link-joined', { serverId: '!s1', name: 'Ann' });
    const toast = page.locator('.brelk-toast', { hasText: 'Ann вошёл(а) по ссылке в «Alpha»' });
    await toast.waitFor();
    const stack = await page.locator('.brelk-toasts').boundingBox();
    assert.equal(Math.round(stack.x + stack.width / 2), 700);
    assert.equal(Math.round(stack.y + stack.height), 720);
    await toast.locator('[aria-label="Закрыть"]').click();
    await toast.waitFor({ state: 'detached' });

    await emit(page, 'brelk://update', {
      voice: { serverId: '!s1', channelId: 'voice:!talk', streams: [], members: [{ userId: '@me:x' }], aloneSecs: 90, aloneLeaveMin: 10 },
    });
    await emit(page, 'brelk://open-room', '!talk');
    await page.locator('.brelk-alone').waitFor();
    assert.equal(
      await page.locator('.brelk-alone').innerText(),
      'Вы одни в канале. Друзья услышат вас сразу, как зайдут. Если никто не придёт — выйдем через 9 мин.',
    );
    await context.close();
  });
});
