// The main window's layout at the narrowest width it allows, the sign-in form under an error and the image
// viewer under the title bar.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = {
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob' } },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, members: 2, myLevel: 100 }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }] },
  messages: { '!general': [{ id: '$m1', author: '@bob:x', text: 'hello there', ts: 1_700_000_000_000 }] },
  ...QUIET_ACCOUNT,
};

async function open(lang, answers) {
  const context = await pages.browser.newContext({ viewport: { width: 940, height: 700 } });
  const page = await context.newPage();
  await withShell(page, answers);
  await page.goto(`${pages.server.url}/index.html?lang=${lang}`);
  return { page, context };
}

describe('the layout at the minimum width', () => {
  for (const lang of ['ru', 'en']) {
    it(`keeps the chat's header on one line in ${lang}, every button still named`, async () => {
      const { page, context } = await open(lang, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: [] });
      await page.click('[data-server="!s1"] button');
      const bar = page.locator('.brelk-chat__bar');
      await bar.waitFor();
      const rows = await bar.locator('button').evaluateAll((buttons) => [...new Set(buttons.map((b) => Math.round(b.getBoundingClientRect().top)))]);
      const lines = await bar.locator('button').evaluateAll((buttons) => buttons.map((b) => b.getClientRects().length === 1 && b.offsetHeight < 24));
      assert.equal(rows.length, 1, `the buttons stand in one row: ${rows}`);
      assert.ok(lines.every(Boolean), 'no button breaks its label');
      const name = lang === 'ru' ? 'Закреплённые' : 'Pinned';
      assert.equal(await page.getByRole('button', { name }).count(), 1);
      await context.close();
    });

    it(`leaves the sign-in form in place when a wrong password is reported in ${lang}`, async () => {
      const { page, context } = await open(lang, {
        brelk_restore: false,
        brelk_snapshot: { fail: 'not logged in' },
        brelk_login: { fail: 'M_FORBIDDEN: Invalid username or password' },
      });
      const form = page.locator('[data-view=signIn] form');
      await page.locator('[data-view=signIn] input[name=user]').fill('alice');
      await page.locator('[data-view=signIn] input[name=password]').fill('wrong');
      const before = await form.boundingBox();
      await page.locator('[data-view=signIn] button[type=submit]').click();
      const error = page.locator('[data-view=signIn] [role=alert]');
      await error.waitFor();
      assert.deepEqual(await form.boundingBox(), before);
      const box = await error.boundingBox();
      assert.ok(box.y + box.height <= 700, 'the error is in view');
      await context.close();
    });
  }

  it('opens the image viewer under the title bar: the author’s name leaves the title and the window buttons free', async () => {
    const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    const image = { id: '$img', author: '@bob:x', text: 'photo.png', ts: 1_700_000_000_000, file: { kind: 'image', name: 'photo.png', mime: 'image/png', size: 100, w: 100, h: 100 } };
    const snap = { ...SNAP, messages: { '!general': [image] } };
    const { page, context } = await open('en', { brelk_restore: true, brelk_snapshot: snap, brelk_emails: [], brelk_image: PNG });
    await page.click('[data-server="!s1"] button');
    await page.locator('[data-message-id="$img"] img').click();
    const author = await page.locator('.brelk-viewer__author').boundingBox();
    const bar = await page.locator('.zorv-titlebar').boundingBox();
    assert.ok(author.y >= bar.y + bar.height, `the name (${author.y}) is below the title bar (${bar.y + bar.height})`);
    const close = await page.locator('.zorv-winbtn--close').boundingBox();
    const hit = await page.evaluate(([x, y]) => !!document.elementFromPoint(x, y)?.closest('.zorv-winbtn--close'), [close.x + close.width / 2, close.y + close.height / 2]);
    assert.equal(hit, true, 'the close button is not covered');
    await context.close();
  });
});

