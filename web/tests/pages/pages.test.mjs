import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, decodePng, emit, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:example.org',
  users: { '@bob:example.org': { name: 'Bob' } },
  servers: [{ id: '!s1:example.org', name: 'Одна' }],
  channels: {
    '!s1:example.org': [
      { id: '!general:example.org', kind: 'text', name: 'general', mentions: 1 },
      { id: 'voice:!talk:example.org', kind: 'voice', name: 'Talk' },
    ],
  },
  messages: {},
  dms: [{ roomId: '!dm:example.org', userId: '@bob:example.org', unread: 2 }],
  groups: [],
  voice: null,
  recovery: 'enabled',
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};

async function open(query, answers, opts) {
  const context = await pages.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, answers, opts);
  await page.goto(`${pages.server.url}/index.html${query}`);
  return { page, context, errors };
}

const commands = async (page) => (await calls(page)).map((c) => c.cmd);

describe('root view', () => {
  it('starts without a session on the Russian sign-in scene and reports readiness once', async () => {
    const { page, context, errors } = await open('', {
      brelk_restore: false,
      brelk_snapshot: { fail: 'not logged in' },
      brelk_get_notify_prefs: { lang: 'ru' },
    });
    await page.locator('[data-view="signIn"]').waitFor();
    assert.equal(await page.locator('[data-view="signIn"] h1').textContent(), 'Вход');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'ru');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_ui_ready'));
    const seen = await commands(page);
    const start = seen.filter((c) => ['brelk_restore', 'brelk_snapshot', 'brelk_ui_ready'].includes(c));
    assert.deepEqual(start, ['brelk_restore', 'brelk_snapshot', 'brelk_ui_ready']);
    await emit(page, 'brelk://ready');
    await page.waitForTimeout(100);
    assert.equal((await commands(page)).filter((c) => c === 'brelk_ui_ready').length, 1);
    assert.equal(await page.title(), 'Zorv Brelk');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('shows English with lang=en', async () => {
    const { page, context } = await open('?lang=en', { brelk_restore: false, brelk_snapshot: { fail: 'not logged in' } });
    await page.locator('[data-view="signIn"] h1').waitFor();
    assert.equal(await page.locator('[data-view="signIn"] h1').textContent(), 'Sign in');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await page.getAttribute('.zorv-winbtn--close', 'aria-label'), 'Close');
    await context.close();
  });

  it('loads a restored session, merges updates and moves between scenes', async () => {
    const { page, context, errors } = await open('', { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['me@example.org'] });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.locator('.zorv-window-body[data-scene="channels"]').waitFor();
    assert.equal((await page.locator('.brelk-crumbs').innerText()).replace(/\s+/g, ' ').trim(), 'Одна / #general');
    assert.equal(await page.title(), '(3) Zorv Brelk — Одна');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_history'));
    const histories = (await calls(page)).filter((c) => c.cmd === 'brelk_history').map((c) => c.args.roomId).sort();
    assert.deepEqual(histories, ['!dm:example.org', '!general:example.org']);

    const voice = (streams) => ({ voice: { serverId: '!s1:example.org', channelId: 'voice:!talk:example.org', streams } });
    // An update carrying only the call keeps every other key.
    await emit(page, 'brelk://update', voice([]));
    assert.equal(await page.title(), '(3) Zorv Brelk — Одна');
    await emit(page, 'brelk://open-room', '!talk:example.org');
    await page.locator('.zorv-window-body[data-scene="voice"]').waitFor();
    await emit(page, 'brelk://update', voice([{ id: 's1', source: 'screen', owner: '@bob:example.org' }]));
    await page.locator('.zorv-window-body[data-scene="screen"]').waitFor();
    await emit(page, 'brelk://update', voice([]));
    await page.locator('.zorv-window-body[data-scene="voice"]').waitFor();
    await emit(page, 'brelk://session-ended', { soft: false });
    await page.locator('[data-view="signIn"]').waitFor();
    assert.equal((await commands(page)).filter((c) => c === 'brelk_ui_ready').length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('paints the dark and the light theme', async () => {
    const colours = {};
    for (const theme of ['dark', 'light']) {
      const { page, context } = await open(`?theme=${theme}`, { brelk_restore: false, brelk_snapshot: { fail: 'not logged in' } });
      await page.locator('[data-view="signIn"]').waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
      const shot = decodePng(await page.screenshot({ clip: { x: 600, y: 700, width: 4, height: 4 } }));
      colours[theme] = shot.pixel(1, 1);
      await context.close();
    }
    assert.deepEqual(colours.dark, [0x0e, 0x12, 0x20]);
    assert.deepEqual(colours.light, [0xf6, 0xf7, 0xfc]);
  });

  it('a file dropped outside any drop zone is stopped, and the context menu only works on text', async () => {
    const { page, context } = await open('', { brelk_restore: false, brelk_snapshot: { fail: 'not logged in' } });
    await page.locator('[data-view="signIn"]').waitFor();
    const stopped = await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['x'], 'a.txt', { type: 'text/plain' }));
      const result = {};
      for (const type of ['dragover', 'drop']) {
        const e = new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true });
        document.body.dispatchEvent(e);
        result[type] = e.defaultPrevented;
      }
      const plain = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.body.dispatchEvent(plain);
      result.menu = plain.defaultPrevented;
      const input = document.createElement('input');
      document.body.appendChild(input);
      const inInput = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      input.dispatchEvent(inInput);
      result.menuInInput = inInput.defaultPrevented;
      return result;
    });
    assert.deepEqual(stopped, { dragover: true, drop: true, menu: true, menuInInput: false });
    await context.close();
  });

  it('a pop-out window shows only its title bar and viewer, and never reports readiness', async () => {
    const { page, context } = await open('?popout=stream-1&title=Bob%20%E2%80%94%20screen', {});
    await page.locator('[data-stream-viewer="stream-1"]').waitFor({ state: 'attached' });
    assert.equal(await page.locator('.zorv-titlebar__title').textContent(), 'Bob — screen');
    await page.waitForTimeout(200);
    // Only the viewer's own watch of its stream: no snapshot, no readiness.
    const seen = await commands(page);
    assert.ok(seen.includes('brelk_watch'), String(seen));
    assert.deepEqual(seen.filter((c) => !['brelk_watch', 'brelk_frame', 'brelk_frame_close', 'brelk_set_watch'].includes(c)), []);
    await context.close();
  });

  it('window buttons reach the shell inside it', async () => {
    const { page, context } = await open('', { brelk_restore: false, brelk_snapshot: { fail: 'x' }, 'plugin:window|is_maximized': false }, { inShell: true });
    await page.locator('.zorv-resize--se').waitFor();
    await page.click('.zorv-winbtn--close');
    await page.locator('.zorv-resize--n').click({ button: 'right' });
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'plugin:window|close'));
    const seen = await commands(page);
    assert.ok(!seen.includes('plugin:window|start_resize_dragging'));
    assert.ok(seen.includes('plugin:window|set_title'));
    await context.close();
  });
});

describe('splash page', () => {
  it('follows the phases and the download progress', async () => {
    const context = await pages.browser.newContext({ locale: 'en-US', viewport: { width: 300, height: 340 } });
    const page = await context.newPage();
    await withShell(page, { 'plugin:app|version': '0.5.14' });
    await page.goto(`${pages.server.url}/splash.html`);
    assert.equal(await page.textContent('#st'), 'Запускаем Brelk…');
    await page.waitForFunction(() => document.getElementById('ver').textContent === 'Zorv Brelk 0.5.14');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.ok((await page.textContent('#sub')).length > 10);
    await emit(page, 'brelk://splash', { phase: 'downloading', version: '' });
    assert.equal(await page.textContent('#st'), 'Downloading update…');
    assert.ok(await page.evaluate(() => document.body.classList.contains('progress')));
    await emit(page, 'brelk://update-progress', { done: 12_900_000, total: null });
    assert.equal(await page.textContent('#st'), 'Downloading · 12.3 MB');
    await emit(page, 'brelk://splash', { phase: 'downloading', version: '0.6.0' });
    await emit(page, 'brelk://update-progress', { done: 50, total: 200 });
    assert.equal(await page.textContent('#st'), 'Downloading Brelk 0.6.0 · 25%');
    await emit(page, 'brelk://splash', { phase: 'connecting' });
    assert.equal(await page.textContent('#st'), 'Loading your servers and chats…');
    assert.ok(!(await page.evaluate(() => document.body.classList.contains('progress'))));
    await emit(page, 'brelk://splash', { phase: 'done' });
    assert.ok(await page.evaluate(() => document.body.classList.contains('done')));
    await context.close();
  });
});
