// Draws the plain placeholder art (sign-in backgrounds, built-in sticker sheets) that
// stands in until the real pictures exist. Run once; the results are committed.
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';

const out = resolve(import.meta.dirname, '../src/assets');
const ART = [
  ['art/zorv-eclipse.jpg', 'image/jpeg', 1920, 1080, ['#07080d', '#1b2140']],
  ['art/zorv-dawn.jpg', 'image/jpeg', 1920, 1080, ['#eef0f8', '#dce1f3']],
  // Each sheet its own colours, so the build keeps them as separate files.
  ['stickers/words.webp', 'image/webp', 1024, 1024, ['#1a2038', '#7aa2f7']],
  ['stickers/words-en.webp', 'image/webp', 1024, 1024, ['#1a2038', '#a78bfa']],
  ['stickers/emotions.webp', 'image/webp', 1024, 1024, ['#1a2038', '#f2c879']],
  ['stickers/monkeys.webp', 'image/webp', 1024, 1024, ['#1a2038', '#6ec8be']],
  ['stickers/brelk.webp', 'image/webp', 1024, 1024, ['#1a2038', '#f28b9b']],
];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage();
for (const [name, type, w, h, [a, b]] of ART) {
  const data = await page.evaluate(
    ([type, w, h, a, b]) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const g = c.getContext('2d');
      const grad = g.createLinearGradient(0, 0, w, h);
      grad.addColorStop(0, a);
      grad.addColorStop(1, b);
      g.fillStyle = grad;
      g.fillRect(0, 0, w, h);
      return c.toDataURL(type, 0.8).split(',')[1];
    },
    [type, w, h, a, b],
  );
  writeFileSync(resolve(out, name), Buffer.from(data, 'base64'));
}
await browser.close();
