// The main window at its minimum width and on a wide screen, and the sign-in form with an error, in both
// languages, against checked-in pictures: a wrapped header, a shifted form or a lost panel changes many
// pixels, font smoothing few.
// Write the pictures anew with BRELK_UPDATE_SCREENS=1 after a wanted change of the layout.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { decodePng, QUIET_ACCOUNT, usePages, withShell } from './harness.mjs';

const pages = usePages();
const REFERENCES = join(import.meta.dirname, 'screens');
const UPDATE = process.env.BRELK_UPDATE_SCREENS === '1';
// A pixel counts as changed when a colour channel moves by more than this: smoothing moves edges a little.
const CHANNEL_TOLERANCE = 64;
// At most this share of the pixels may change.
const CHANGED_SHARE = 0.002;

const NOW = Date.UTC(2026, 2, 14, 12, 0);
// A 2 × 2 teal picture, the user's own avatar.
const AVATAR =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGPQWjgDiBggFAAlKgWNdru9vQAAAABJRU5ErkJggg==';
const SNAP = {
  me: '@me:x',
  users: {
    '@me:x': { id: '@me:x', name: 'Mira', hue: 200, avatar: AVATAR, presence: 'online' },
    '@bob:x': { id: '@bob:x', name: 'Bob', hue: 20, presence: 'online' },
    '@ann:x': { id: '@ann:x', name: 'Ann Lee', hue: 300, presence: 'offline' },
  },
  presenceKnown: true,
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, members: 3, online: 2, myLevel: 100, memberIds: ['@me:x', '@bob:x', '@ann:x'] }],
  channels: {
    '!s1': [
      { id: '!general', kind: 'text', name: 'general' },
      { id: '!news', kind: 'text', name: 'news', unread: true },
      { id: 'voice:!talk', kind: 'voice', name: 'Talk' },
    ],
  },
  messages: {
    '!general': [
      { id: '$1', author: '@bob:x', text: 'Заходи в голосовой, все уже тут', ts: NOW - 3_600_000 },
      { id: '$2', author: '@me:x', text: 'Минуту, допью чай', ts: NOW - 3_540_000 },
      { id: '$3', author: '@ann:x', text: 'Join voice, everyone’s here', ts: NOW - 3_480_000, reactions: [{ emoji: '👍', count: 2, mine: true, who: ['@me:x', '@bob:x'] }] },
    ],
  },
  ...QUIET_ACCOUNT,
};

async function openAt(width, lang, answers) {
  const context = await pages.browser.newContext({ viewport: { width, height: 600 }, locale: lang, timezoneId: 'UTC', reducedMotion: 'reduce' });
  await context.clock.setFixedTime(NOW);
  const page = await context.newPage();
  await withShell(page, answers);
  await page.goto(`${pages.server.url}/index.html?lang=${lang}`);
  return { page, context };
}

async function picture(page, width) {
  // The pointer rests on the title bar, where nothing lights up or shows a tip.
  await page.mouse.move(width / 2, 10);
  await page.locator('.brelk-rail__tip').waitFor({ state: 'detached', timeout: 2000 });
  await page.evaluate(() => document.fonts.ready);
  return page.screenshot({ animations: 'disabled', caret: 'hide' });
}

async function mainWindow(width, lang) {
  const { page, context } = await openAt(width, lang, { brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['mira@example.org'] });
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.click('[data-server="!s1"] button');
  await page.locator('[data-message-id="$3"]').waitFor();
  const png = await picture(page, width);
  await context.close();
  return png;
}

async function signInWithError(width, lang) {
  const { page, context } = await openAt(width, lang, {
    brelk_restore: false,
    brelk_snapshot: { fail: 'not logged in' },
    brelk_login: { fail: 'M_FORBIDDEN: Invalid username or password' },
  });
  await page.locator('[data-view=signIn] input[name=user]').fill('mira');
  await page.locator('[data-view=signIn] input[name=password]').fill('wrong');
  await page.locator('[data-view=signIn] button[type=submit]').click();
  await page.locator('[data-view=signIn] [role=alert]').waitFor();
  const png = await picture(page, width);
  await context.close();
  return png;
}

const SCENES = [
  ...[940, 1920].flatMap((width) => ['ru', 'en'].map((lang) => ({ name: `main-${width}-${lang}.png`, take: () => mainWindow(width, lang) }))),
  ...['ru', 'en'].map((lang) => ({ name: `sign-in-error-940-${lang}.png`, take: () => signInWithError(940, lang) })),
];

/** How many pixels of the two pictures differ by more than the tolerance; sizes must agree. */
function changedPixels(actual, reference) {
  const a = decodePng(actual);
  const b = decodePng(reference);
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the picture has the reference’s size');
  let changed = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      const p = a.pixel(x, y);
      const q = b.pixel(x, y);
      if (Math.max(Math.abs(p[0] - q[0]), Math.abs(p[1] - q[1]), Math.abs(p[2] - q[2])) > CHANNEL_TOLERANCE) changed++;
    }
  }
  return { changed, total: a.width * a.height };
}

describe('the window’s pictures', () => {
  for (const { name, take } of SCENES) {
    it(`looks as ${name}`, async () => {
      const png = await take();
      const reference = join(REFERENCES, name);
      if (UPDATE) {
        mkdirSync(REFERENCES, { recursive: true });
        writeFileSync(reference, png);
        return;
      }
      assert.ok(existsSync(reference), `${name} is missing: run the page tests with BRELK_UPDATE_SCREENS=1`);
      const { changed, total } = changedPixels(png, readFileSync(reference));
      if (changed > total * CHANGED_SHARE) {
        const kept = join(tmpdir(), `brelk-${name}`);
        writeFileSync(kept, png);
        assert.fail(`${changed} of ${total} pixels differ from ${name} (the picture taken: ${kept})`);
      }
    });
  }
});
