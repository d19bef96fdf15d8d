import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import gifenc from 'gifenc';
import { decompressFrames, parseGIF } from 'gifuct-js';
import { toneWav } from '../support/wav.mjs';
import { calls, emit, usePages, withShell } from './harness.mjs';

const pages = usePages();

const SNAP = { me: '@me:x', users: {}, servers: [], channels: {}, dms: [], groups: [], voice: null, recovery: 'enabled', newDevices: [] };
const PROFILE = { userId: '@me:x', displayName: 'Me', avatarUrl: null, avatar: null, verified: true, recovery: 'enabled' };

/** A w × h GIF of plain frames, one per colour. */
function plainGif(w, h, colours) {
  const { GIFEncoder, quantize, applyPalette } = gifenc;
  const gif = GIFEncoder();
  for (const [r, g, b] of colours) {
    const rgba = new Uint8Array(w * h * 4);
    for (let i = 0; i < rgba.length; i += 4) rgba.set([r, g, b, 255], i);
    const palette = quantize(rgba, 16);
    gif.writeFrame(applyPalette(rgba, palette), w, h, { palette, delay: 200 });
  }
  gif.finish();
  return Buffer.from(gif.bytes());
}

// The content policy the program's window serves its page with: object URLs may be shown, not fetched.
const WINDOW_CSP =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "media-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ipc: ipc://localhost";

async function openAccount({ windowPolicy = false, answers = {} } = {}) {
  const context = await pages.browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  if (windowPolicy) {
    await page.route('**/index.html*', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': WINDOW_CSP } });
    });
  }
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, {
    brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['a@x'], brelk_profile: PROFILE,
    brelk_profile_extra: {}, brelk_media_upload: 'mxc://hs/file', brelk_profile_extra_set: null, brelk_set_avatar: null, ...answers,
  });
  // The uploaded bytes, as the back end would receive them.
  await page.addInitScript(() => {
    const answer = window.fetch;
    window.__uploads = [];
    window.fetch = async (input, init = {}) => {
      if (String(input).endsWith('/brelk_media_upload')) window.__uploads.push(Array.from(new Uint8Array(await new Response(init.body).arrayBuffer())));
      return answer(input, init);
    };
  });
  await page.goto(`${pages.server.url}/index.html?scene=settings&page=account&lang=en`);
  await page.locator('[data-profile-style] [data-style-part=name]').waitFor();
  return { page, context, errors };
}

/** Takes the picture editor's cut as it opens. */
async function applyCrop(page) {
  await page.locator('[data-crop]').waitFor();
  await page.locator('.zorv-dialog__actions button', { hasText: 'Apply' }).click();
}

const uploaded = async (page, n) => {
  await page.waitForFunction((count) => window.__uploads.length >= count, n);
  return Buffer.from((await page.evaluate(() => window.__uploads)).at(n - 1));
};
const savedBanners = async (page) => (await calls(page)).filter((c) => c.cmd === 'brelk_profile_extra_set').map((c) => c.args.banner);

describe('profile style in the browser', () => {
  it('keeps an animated avatar animated through the picture editor under the window’s content policy', async () => {
    const { page, context, errors } = await openAccount({ windowPolicy: true });
    await page.setInputFiles('.brelk-profile__buttons input[type=file]', { name: 'a.gif', mimeType: 'image/gif', buffer: plainGif(64, 64, [[255, 0, 0], [0, 0, 255]]) });
    await applyCrop(page);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_set_avatar'));
    const [avatar] = (await calls(page)).filter((c) => c.cmd === 'brelk_set_avatar').map((c) => c.args);
    assert.equal(avatar.mime, 'image/gif');
    const gif = Buffer.from(avatar.data, 'base64');
    const parsed = parseGIF(gif.buffer.slice(gif.byteOffset, gif.byteOffset + gif.byteLength));
    const frames = decompressFrames(parsed, true);
    assert.deepEqual([parsed.lsd.width, parsed.lsd.height, frames.length], [256, 256, 2], 'an animation is cut at 256 px');
    assert.equal(await page.locator('[data-crop-error]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('shows the uploaded avatar file, not the profile’s still picture, so that an animated avatar moves', async () => {
    const still = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    const { page, context, errors } = await openAccount({
      windowPolicy: true,
      answers: { brelk_profile: { ...PROFILE, avatarUrl: 'mxc://hs/anim', avatar: still }, brelk_sound_bytes: [...plainGif(64, 64, [[255, 0, 0], [0, 0, 255]])] },
    });
    await page.waitForFunction(() => document.querySelector('.brelk-profile__avatar img')?.naturalWidth === 64);
    assert.deepEqual((await calls(page)).filter((c) => c.cmd === 'brelk_sound_bytes').map((c) => c.args), [{ mxc: 'mxc://hs/anim' }]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('cuts an animated GIF to a 3:1 GIF with its frames in the picture editor and saves it as the banner', async () => {
    const { page, context, errors } = await openAccount();
    await page.setInputFiles('[data-banner-file]', { name: 'b.gif', mimeType: 'image/gif', buffer: plainGif(600, 600, [[255, 0, 0], [0, 0, 255]]) });
    await applyCrop(page);
    const gif = await uploaded(page, 1);
    const parsed = parseGIF(gif.buffer.slice(gif.byteOffset, gif.byteOffset + gif.byteLength));
    const frames = decompressFrames(parsed, true);
    assert.deepEqual([parsed.lsd.width / parsed.lsd.height, frames.length], [3, 2]);
    assert.deepEqual([...frames[0].patch.slice(0, 3)], [255, 0, 0]);
    assert.deepEqual([...frames[1].patch.slice(0, 3)], [0, 0, 255]);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_profile_extra_set'));
    assert.deepEqual(await savedBanners(page), ['mxc://hs/file']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('cuts a picture to a 1200 × 400 PNG and turns a short video into an animated 3:1 GIF in the picture editor', async () => {
    const { page, context, errors } = await openAccount();
    const png = await page.evaluate(async () => {
      const canvas = new OffscreenCanvas(900, 900);
      const c = canvas.getContext('2d');
      c.fillStyle = '#00ff00';
      c.fillRect(0, 0, 900, 900);
      return Array.from(new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer()));
    });
    await page.setInputFiles('[data-banner-file]', { name: 'b.png', mimeType: 'image/png', buffer: Buffer.from(png) });
    await applyCrop(page);
    const picture = await uploaded(page, 1);
    assert.equal(picture.toString('ascii', 1, 4), 'PNG');
    assert.deepEqual([picture.readUInt32BE(16), picture.readUInt32BE(20)], [1200, 400]);

    // A clip recorded in the page itself: about a second of a canvas changing colour.
    const recorded = await page.evaluate(async () => {
      if (typeof MediaRecorder === 'undefined') return null;
      const canvas = document.createElement('canvas');
      canvas.width = 320;
      canvas.height = 240;
      const c = canvas.getContext('2d');
      const recorder = new MediaRecorder(canvas.captureStream(10), { mimeType: 'video/webm' });
      const parts = [];
      recorder.ondataavailable = (e) => parts.push(e.data);
      recorder.start();
      for (let i = 0; i < 10; i++) {
        c.fillStyle = i < 5 ? '#ff0000' : '#0000ff';
        c.fillRect(0, 0, 320, 240);
        await new Promise((r) => setTimeout(r, 100));
      }
      await new Promise((r) => ((recorder.onstop = r), recorder.stop()));
      return Array.from(new Uint8Array(await new Blob(parts).arrayBuffer()));
    });
    if (recorded) {
      await page.setInputFiles('[data-banner-file]', { name: 'clip.webm', mimeType: 'video/webm', buffer: Buffer.from(recorded) });
      await applyCrop(page);
      const gif = await uploaded(page, 2);
      const parsed = parseGIF(gif.buffer.slice(gif.byteOffset, gif.byteOffset + gif.byteLength));
      assert.deepEqual([gif.toString('ascii', 0, 3), parsed.lsd.width / parsed.lsd.height], ['GIF', 3]);
      assert.ok(decompressFrames(parsed, false).length >= 5, "a second of video gives ten frames a second");
    }
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'brelk_profile_extra_set').length >= (window.__uploads.length));
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('keeps at most 3 s of a join sound and saves it as a 44.1 kHz WAV', async () => {
    const { page, context, errors } = await openAccount();
    await page.setInputFiles('[data-join-sound-file]', { name: 'tone.wav', mimeType: 'audio/wav', buffer: toneWav(5, 3000) });
    await page.locator('[data-style-part=join-sound] [data-sound-trimmer]').waitFor();
    await page.locator('[data-style-part=join-sound] button', { hasText: 'Save sound' }).click();
    const wav = await uploaded(page, 1);
    assert.deepEqual([wav.toString('ascii', 0, 4), wav.readUInt32LE(24), wav.readUInt32LE(40)], ['RIFF', 44_100, 2 * 3 * 44_100]);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_profile_extra_set'));
    const saved = (await calls(page)).filter((c) => c.cmd === 'brelk_profile_extra_set').map((c) => c.args.joinSound);
    assert.deepEqual(saved, ['mxc://hs/file']);
    await page.setInputFiles('[data-join-sound-file]', { name: 'notes.txt', mimeType: 'audio/wav', buffer: Buffer.from('not a sound') });
    await page.locator('[data-profile-style] [role=alert]', { hasText: 'Not an audio file' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the profile panel in the browser', () => {
  it('opens beside a direct conversation chosen in the quick switcher with the partner’s profile', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const snap = {
      ...SNAP,
      users: { '@bob:x': { name: 'Bob', hue: 100 } },
      dms: [{ roomId: '!dm', userId: '@bob:x' }],
      messages: { '!dm': [{ id: '$1', author: '@bob:x', text: 'hi', ts: 1000 }] },
    };
    await withShell(page, {
      brelk_restore: true, brelk_snapshot: snap, brelk_emails: ['a@x'],
      brelk_profile_extra: { status: '🥁 rehearsing', about: 'Drums on Fridays', accent: '#3fbf7f', nameStyle: 'shine:#f5b942:#e0457b' },
    });
    await page.addInitScript(() => localStorage.setItem('brelk.dmProfile', '1'));
    await page.goto(`${pages.server.url}/index.html?lang=en`);
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true })));
    await page.locator('.brelk-qs__input').fill('bob');
    await page.locator('.brelk-qs__row[data-kind=user]').first().click();
    const panel = page.locator('[data-dm-profile="@bob:x"]');
    await panel.locator('[data-user-status]').waitFor();
    assert.equal(await panel.locator('[data-user-status]').textContent(), '🥁 rehearsing');
    assert.equal(await panel.locator('[data-user-about]').textContent(), 'Drums on Fridays');
    assert.equal(await panel.locator('[data-name-style]').getAttribute('data-name-style'), 'shine');
    assert.equal(await panel.locator('[data-banner-shown]').getAttribute('data-banner-shown'), 'accent');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('emoji verification in the browser', () => {
  it('asks from the devices page, shows the grid, confirms and reloads the devices once done', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const device = (id, current, verified) => ({ device_id: id, name: id, last_seen_ms: 0, last_seen_ip: null, current, verified, e2ee: true });
    await withShell(page, {
      brelk_restore: true, brelk_snapshot: SNAP, brelk_emails: ['a@x'],
      brelk_profile: { ...PROFILE, verified: false, recovery: 'incomplete' },
      brelk_sessions: [device('LAPTOP', true, false), device('DESK', false, true)],
      brelk_verify_this_device: 'f1', brelk_verify_confirm: null,
    });
    await page.goto(`${pages.server.url}/index.html?scene=settings&page=devices&lang=en`);
    await page.locator('[data-page=devices] button', { hasText: 'Compare emoji' }).click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_verify_this_device'));
    const flow = (state, emojis = []) => ({
      flow_id: 'f1', user_id: '@me:x', device_id: 'DESK', device_name: 'DESK', state, emojis, decimals: null, we_started: true, reason: null,
    });
    await emit(page, 'brelk://verify', flow('waiting'));
    await page.locator('[data-verify-state=waiting]').waitFor();
    await emit(page, 'brelk://verify', flow('emoji', [['🐶', 'Dog'], ['🔧', 'Wrench']]));
    assert.equal(await page.locator('[data-verify-state] [data-emojis]').getAttribute('data-emojis'), 'Dog,Wrench');
    // The scenario's way to press a dialog button.
    const press = (text) =>
      page.evaluate((t) => {
        const dialog = document.querySelector('[data-verify-state]')?.closest('.zorv-dialog');
        const button = [...(dialog?.querySelectorAll('.zorv-dialog__actions button') ?? [])].find((b) => b.textContent.trim() === t);
        button?.click();
        return !!button;
      }, text);
    assert.equal(await press('They match'), true);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_verify_confirm'));
    assert.deepEqual((await calls(page)).find((c) => c.cmd === 'brelk_verify_confirm').args, { flowId: 'f1', matches: true });
    const loads = (await calls(page)).filter((c) => c.cmd === 'brelk_sessions').length;
    await emit(page, 'brelk://verify', flow('done'));
    await page.locator('[data-verify-state=done]').waitFor();
    await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'brelk_sessions').length > n, loads);
    assert.equal(await press('Done'), true);
    await page.locator('[data-verify-state]').waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the recovery screen in the browser', () => {
  it('waits for another device, compares emoji before any snapshot, and goes on once verified', async () => {
    const context = await pages.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    // Signed in, but no snapshot yet: the recovery screen stands before the channels.
    await withShell(page, { brelk_restore: false, brelk_snapshot: { fail: 'not logged in' }, brelk_verify_this_device: 'f9', brelk_verify_confirm: null });
    await page.goto(`${pages.server.url}/index.html?scene=recover&lang=en`);
    const other = page.locator('[data-action=verify-other-device]');
    await other.click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_verify_this_device'));
    assert.equal((await other.textContent()).trim(), 'Waiting for the other device…');
    assert.equal(await other.isDisabled(), true);
    const flow = (state, emojis = []) => ({
      flow_id: 'f9', user_id: '@me:x', device_id: 'DESK', device_name: 'Desk', state, emojis, decimals: null, we_started: true, reason: null,
    });
    await emit(page, 'brelk://verify', flow('emoji', [['🐶', 'Dog']]));
    await page.locator('[data-verify-state=emoji] [data-emojis=Dog]').waitFor();
    await page.locator('.zorv-dialog__actions button', { hasText: 'They match' }).click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_verify_confirm'));
    await page.evaluate((snap) => (window.__answers.brelk_snapshot = snap), SNAP);
    await emit(page, 'brelk://verify', flow('done'));
    await page.waitForFunction(() => document.querySelector('.brelk')?.dataset.scene === 'channels');
    assert.equal(await page.locator('[data-view=signIn]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
