// The empty main area of an account without servers: the login it shows is the one friends type.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();

describe('the empty main area', () => {
  const cases = [
    { me: '@ann:zorv.org', login: 'ann', why: 'on the default homeserver the local part alone' },
    { me: '@ann:matrix.example', login: 'ann:matrix.example', why: 'elsewhere the whole id without its at sign' },
  ];
  for (const { me, login, why } of cases) {
    it(`shows the login of ${me}: ${why}`, async () => {
      const context = await pages.browser.newContext({ viewport: { width: 1400, height: 900 } });
      const page = await context.newPage();
      const snap = { me, users: {}, servers: [], channels: {}, messages: {}, ...QUIET_ACCOUNT };
      await withShell(page, { brelk_restore: true, brelk_snapshot: snap, brelk_emails: ['ann@example.org'] });
      await page.goto(`${pages.server.url}/index.html?lang=en&scene=channels`);
      const shown = page.locator('.brelk-empty__login');
      await shown.waitFor();
      assert.equal(await shown.innerText(), `Your login: ${login} — friends find you by it`);
      await context.close();
    });
  }
});
