// The screen picker, the own-share controls, the stream viewer of a pop-out window and the mini stream
// window in the built page, against a shell double.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, decodePng, emit, usePages, withShell } from './harness.mjs';

const pages = usePages();

const CALL = (streams) => ({ serverId: '!s1', channelId: 'voice:!talk', streams, members: [{ userId: '@me:x' }, { userId: '@bob:x' }] });
const SNAP = {
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob' } },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x', '@bob:x'], members: 2, roles: {}, myLevel: 100 }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }, { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: ['@me:x', '@bob:x'] }] },
  messages: {},
  dms: [],
  groups: [],
  voice: CALL([]),
  recovery: 'enabled',
  newDevices: [],
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};
const SCREENS = [
  { id: 1, title: 'Screen 1', window: false, width: 1920, height: 1080, primary: true, backend: 'x11' },
  { id: 2, title: 'Screen 2', window: false, width: 1280, height: 720, primary: false, backend: 'x11' },
];
const WINDOWS = [
  { id: 77, title: 'Editor', window: true, width: 800, height: 600, primary: false, backend: 'x11' },
  { id: 78, title: 'Player', window: true, width: 640, height: 480, primary: false, backend: 'x11' },
];
const own = (n) => Array.from({ length: n }, (_, i) => ({ id: `TR_own${i}`, owner: '@me:x', source: 'screen', mine: true, title: `Share ${i}`, fps: 15, viewers: i, audio: false }));

/** A solid w × h JPEG made by the browser, with the frame answer's 16-byte header before it. */
async function frameAnswer(browser, [r, g, b], w = 64, h = 36) {
  const page = await browser.newPage();
  const jpeg = await page.evaluate(
    async ([r, g, b, w, h]) => {
      const canvas = new OffscreenCanvas(w, h);
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = `rgb(${r},${g},${b})`;
      ctx.fillRect(0, 0, w, h);
      const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 });
      return [...new Uint8Array(await blob.arrayBuffer())];
    },
    [r, g, b, w, h],
  );
  await page.close();
  const head = Buffer.alloc(16);
  head.writeUInt32LE(w, 0);
  head.writeUInt32LE(h, 4);
  head.writeBigUInt64LE(1n, 8);
  return [...head, ...jpeg];
}

/** Answers the source list by its tab, a thumbnail per source, and records the rest as the shell double does. */
async function withSources(page) {
  await page.addInitScript(([screens, windows]) => {
    const answer = window.fetch;
    window.fetch = async (input, init = {}) => {
      const url = String(input);
      if (url.endsWith('/brelk_screen_sources')) {
        const args = JSON.parse(init.body);
        window.__calls.push({ cmd: 'brelk_screen_sources', args });
        return new Response(JSON.stringify(args.window ? windows : screens), { headers: { 'content-type': 'application/json' } });
      }
      return answer(input, init);
    };
  }, [SCREENS, WINDOWS]);
}

async function open(answers = {}, { path = '/index.html?lang=en', snap = SNAP, viewport = { width: 1400, height: 900 } } = {}) {
  const context = await pages.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, {
    brelk_restore: true, brelk_snapshot: snap, brelk_emails: [], brelk_screen_thumb: 'data:image/gif;base64,R0lGODlhAQABAAAAACw=',
    brelk_app_audio_support: { available: true, backend: 'pulse', reason: '' }, brelk_screen_start: 'TR_new', brelk_screen_stop: null,
    brelk_watch: { id: 5, mailbox: 9 }, brelk_frame: [], brelk_set_watch: null, brelk_unwatch: null, brelk_frame_close: null,
    brelk_popout: null, brelk_share_audio: null, brelk_share_quality: null, brelk_stream_volume: null, brelk_stream_ducking: null, ...answers,
  });
  await withSources(page);
  await page.goto(`${pages.server.url}${path}`);
  return { page, context, errors };
}

const sent = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);

async function openPicker(page) {
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  await page.click('[data-server="!s1"] button');
  await page.click('[data-voice-control=share]');
  await page.locator('[data-share-picker]').waitFor();
}

describe('the screen picker', () => {
  it('lists both tabs with thumbnails, starts the chosen window in the games mode and moves to the screen scene', async () => {
    const { page, context, errors } = await open();
    await openPicker(page);
    await page.locator('[data-share-source="Screen 1"] img').waitFor();
    assert.match(await page.locator('[data-share-source="Screen 1"]').innerText(), /primary/);
    assert.equal(await page.locator('.brelk-sharepicker__count').innerText(), '2 screens found');
    assert.deepEqual((await sent(page, 'brelk_screen_sources')).map((a) => a.window).sort(), [false, true]);
    assert.ok((await sent(page, 'brelk_screen_sources')).every((a) => a.thumbs === false));
    await page.getByRole('radio', { name: 'Applications' }).click();
    await page.locator('[data-share-source="Editor"].is-on').waitFor();
    await page.getByRole('radio', { name: 'Games' }).click();
    await page.click('[data-share-start]');
    await page.locator('.zorv-window-body[data-scene="screen"]').waitFor();
    assert.deepEqual(await sent(page, 'brelk_screen_start'), [
      { sourceId: 77, window: true, fps: 60, title: 'Editor', maxHeight: 1440, text: false, audio: true },
    ]);
    assert.equal(await page.evaluate(() => localStorage.getItem('brelk.shareTab')), 'windows');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('starts the screen-share mode for text at the source size, and shows a failure in the picker', async () => {
    const { page, context } = await open({ brelk_screen_start: { fail: 'code:capture_no_frames: Нет кадров' } });
    await openPicker(page);
    await page.locator('[data-share-source="Screen 1"].is-on').waitFor();
    await page.getByRole('radio', { name: 'Screen share' }).click();
    await page.click('[data-share-start]');
    await page.locator('[data-share-error]').waitFor();
    assert.deepEqual(await sent(page, 'brelk_screen_start'), [
      { sourceId: 1, window: false, fps: 15, title: 'Screen 1', maxHeight: 0, text: true, audio: true },
    ]);
    assert.ok(await page.locator('[data-share-picker]').isVisible());
    await context.close();
  });

  it('with four shares running offers only a replacement and stops the replaced share after the start', async () => {
    const { page, context } = await open({}, { snap: { ...SNAP, voice: CALL(own(4)) } });
    await openPicker(page);
    await page.locator('[data-share-replace]').waitFor();
    assert.equal((await page.locator('[data-share-start]').innerText()).trim(), 'Switch to this');
    await page.getByRole('radio', { name: 'Share 2' }).click();
    await page.click('[data-share-start]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_screen_stop'));
    const order = (await calls(page)).filter((c) => c.cmd === 'brelk_screen_start' || c.cmd === 'brelk_screen_stop');
    assert.deepEqual(order.map((c) => c.cmd), ['brelk_screen_start', 'brelk_screen_stop']);
    assert.deepEqual(order[1].args, { sid: 'TR_own2' });
    await context.close();
  });

  it('shows the kept lists at once when opened again within two minutes', async () => {
    const { page, context } = await open();
    await openPicker(page);
    await page.locator('[data-share-source="Screen 2"] img').waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.locator('[data-share-picker]').waitFor({ state: 'detached' });
    await page.locator('.zorv-window-body[data-scene="voice"]').waitFor();
    await page.click('[data-server="!s1"] button');
    await page.click('[data-voice-control=share]');
    assert.equal(await page.locator('[data-share-loading]').count(), 0);
    await page.locator('[data-share-source="Screen 2"]').waitFor();
    await context.close();
  });
});

describe('the own shares', () => {
  it('stop one, switch the sound back off when it fails, and stop all with a null id', async () => {
    const { page, context, errors } = await open({ brelk_share_audio: { fail: 'no sink' } }, { snap: { ...SNAP, voice: CALL(own(2)) } });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.locator('[data-own-share=TR_own1]').waitFor();
    assert.match(await page.locator('[data-own-share=TR_own1]').innerText(), /15 fps · 1 watching/);
    await page.click('[data-own-share=TR_own0] [data-share-sound]');
    await page.getByText('Sound didn’t start').waitFor();
    assert.equal(await page.locator('[data-own-share=TR_own0] [data-share-sound]').getAttribute('data-share-sound'), 'off');
    await page.click('[data-own-share=TR_own0] [data-share-quality-open]');
    await page.locator('[data-share-quality=TR_own0]').getByRole('radio', { name: '720p' }).click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_share_quality'));
    assert.deepEqual(await sent(page, 'brelk_share_quality'), [{ sid: 'TR_own0', maxHeight: 720, fps: 60 }]);
    await page.click('[data-own-share=TR_own1] [data-share-stop]');
    await page.locator('[data-own-share=TR_own1]').waitFor({ state: 'detached' });
    await page.click('[data-share-stop-all]');
    await page.locator('[data-share-controls]').waitFor({ state: 'detached' });
    assert.deepEqual(await sent(page, 'brelk_screen_stop'), [{ sid: 'TR_own1' }, { sid: null }]);
    assert.deepEqual(await sent(page, 'brelk_share_audio'), [{ sid: 'TR_own0', on: true }]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the own share figures', () => {
  it('follow each update: the measured frame rate and who watches', async () => {
    const { page, context } = await open({}, { snap: { ...SNAP, voice: CALL([{ ...own(1)[0], fps: 0, viewers: 0 }]) } });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.locator('[data-own-share=TR_own0]').waitFor();
    assert.match(await page.locator('[data-own-share=TR_own0]').innerText(), /0 fps · 0 watching/);
    await emit(page, 'brelk://update', { voice: CALL([{ ...own(1)[0], fps: 30, viewers: 2 }]) });
    await page.waitForFunction(() => document.querySelector('[data-own-share=TR_own0]')?.textContent?.includes('30 fps · 2 watching'));
    await context.close();
  });
});

describe('one’s own screen share', () => {
  it('stays a still in full screen instead of filming itself, and goes live again after it', async () => {
    const frame = await frameAnswer(pages.browser, [220, 30, 30]);
    const { page, context, errors } = await open({ brelk_frame: frame }, { path: '/index.html?lang=en&scene=voice', snap: { ...SNAP, voice: CALL(own(1)) } });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-stage-share=TR_own0]');
    const view = page.locator('[data-stage-form=large] [data-stream-view=TR_own0]');
    const frames = () => view.evaluate((v) => Number(v.dataset.streamFrames));
    await page.waitForFunction(() => Number(document.querySelector('[data-stage-form=large] [data-stream-view]')?.dataset.streamFrames) > 0);
    await view.locator('[data-stream-full]').click();
    await view.locator('[data-stream-still]').waitFor();
    const still = await frames();
    const fetched = async () => (await calls(page)).filter((c) => c.cmd === 'brelk_frame').length;
    const before = await fetched();
    await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'brelk_frame').length >= n + 5, before);
    assert.equal(await frames(), still, 'no new picture is drawn over the still');
    await page.keyboard.press('Escape');
    await page.waitForFunction((n) => Number(document.querySelector('[data-stage-form=large] [data-stream-view]')?.dataset.streamFrames) > n, still);
    assert.equal(await view.locator('[data-stream-still]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the voice bar in the default window', () => {
  it('keeps every control and the leave button inside the channel column at 1280×800', async () => {
    const { page, context } = await open({}, { viewport: { width: 1280, height: 800 } });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.locator('[data-voice-bar]').waitFor();
    const boxes = await page.evaluate(() => {
      const bar = document.querySelector('[data-voice-bar]').getBoundingClientRect();
      const controls = [...document.querySelectorAll('[data-voice-bar] button')].map((b) => {
        const r = b.getBoundingClientRect();
        return { name: b.dataset.voiceControl ?? b.getAttribute('aria-label'), left: r.left, right: r.right, width: r.width };
      });
      const state = document.querySelector('[data-voice-control=net]');
      return { bar: { left: bar.left, right: bar.right }, controls, stateLines: Math.round(state.getBoundingClientRect().height / parseFloat(getComputedStyle(state).lineHeight)) };
    });
    for (const c of boxes.controls) {
      assert.ok(c.width > 0 && c.left >= boxes.bar.left - 0.5 && c.right <= boxes.bar.right + 0.5, `${c.name} lies outside the bar: ${JSON.stringify(c)} in ${JSON.stringify(boxes.bar)}`);
    }
    assert.ok(boxes.controls.some((c) => c.name === 'leave'));
    assert.equal(boxes.stateLines, 1, '"In voice" stays on one line');
    await context.close();
  });
});

describe('tooltips', () => {
  it('go when the pointer leaves, the button is pressed, the focus moves or a popover opens', async () => {
    const { page, context, errors } = await open();
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.locator('[data-voice-bar]').waitFor();
    const tip = page.locator('[role=tooltip]');
    await page.hover('[data-voice-control=mute]');
    await tip.waitFor();
    assert.equal(await tip.innerText(), 'Mute');
    await page.mouse.move(5, 5);
    await tip.waitFor({ state: 'detached' });

    await page.hover('[data-voice-control=net]');
    await tip.waitFor();
    assert.equal(await tip.innerText(), 'Connection');
    await page.mouse.down();
    await tip.waitFor({ state: 'detached' });
    await page.mouse.up();
    // The popover's view is fetched on its first opening: Escape closes it once it is there.
    await page.locator('.pop').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.pop').waitFor({ state: 'detached' });

    // From the keyboard: focus shows the tip, and the popover the button opens takes it away.
    await page.mouse.move(5, 5);
    await page.focus('[data-voice-control=deafen]');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await tip.waitFor();
    assert.equal(await tip.innerText(), 'Deafen');
    await page.keyboard.press('Tab');
    await page.waitForFunction(() => document.querySelector('[role=tooltip]')?.textContent === 'Noise suppression');
    await page.keyboard.press('Enter');
    await page.locator('.pop').waitFor();
    assert.equal(await tip.count(), 0, 'no tooltip over the open popover');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('stopping every own share', () => {
  it('brings the shares back with the error when the stop fails', async () => {
    const { page, context } = await open({ brelk_screen_stop: { fail: 'capture busy' } }, { snap: { ...SNAP, voice: CALL(own(2)) } });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.locator('[data-own-share=TR_own1]').waitFor();
    await page.click('[data-share-stop-all]');
    await page.getByText('Could not stop the share').waitFor();
    await page.locator('[data-own-share=TR_own0]').waitFor();
    await page.locator('[data-own-share=TR_own1]').waitFor();
    assert.deepEqual(await sent(page, 'brelk_screen_stop'), [{ sid: null }]);
    await context.close();
  });
});

describe('the stream viewer', () => {
  it('in a pop-out window watches at full size, draws the picture and shows the stream information', async () => {
    const frame = await frameAnswer(pages.browser, [220, 30, 30]);
    const stats = {
      sid: 'TR bob/1', direction: 'receive', requested_height: null, requested_fps: null, content: null,
      capture_width: null, capture_height: null, capture_frames: null,
      display: [{ width: 64, height: 36, fps: 30, frames: 90, jpeg_quality: 94, encode_ms: 2 }],
      layers: [{ direction: 'receive', rid: '', width: 1280, height: 720, fps: 30, bitrate: 1500000, target_bitrate: null, codec: 'video/VP8',
        implementation: 'libvpx', hardware: false, limitation: null, scalability_mode: '', frames: 900, bytes: 1, encode_ms: null, packets_lost: 2 }],
      available_encoders: ['Auto', 'Software', 'PreEncoded'],
    };
    const { page, context, errors } = await open({ brelk_frame: frame, brelk_stream_stats: stats },
      { path: '/index.html?popout=TR%20bob%2F1&title=%D0%91%D0%BE%D0%B1' });
    await page.waitForFunction(() => Number(document.querySelector('[data-stream-view]')?.dataset.streamFrames) > 0);
    assert.deepEqual(await sent(page, 'brelk_watch'), [{ sid: 'TR bob/1', quality: 'high', maxWidth: 0, fps: 60 }]);
    assert.equal(await page.locator('.zorv-titlebar, header').first().innerText().then((t) => t.includes('Боб')), true);
    assert.equal(await page.locator('[data-stream-popout]').count(), 0);
    const shot = decodePng(await page.locator('[data-stream-view]').screenshot());
    const [r, g, b] = shot.pixel(Math.floor(shot.width / 2), Math.floor(shot.height / 2));
    assert.ok(r > 180 && g < 80 && b < 80, `the middle shows the red picture: ${[r, g, b]}`);
    await page.click('[data-stream-zoom-in]');
    await page.waitForFunction(() => document.querySelector('[data-stream-view]').dataset.streamZoom === '1.50');
    await page.click('[data-stream-info-open]');
    await page.locator('[data-stream-info-state=shown]').waitFor();
    const text = await page.locator('[data-stream-info]').innerText();
    for (const part of ['Receiving', '1280 × 720 · 30 fps', '1.5 Mbps', 'Decoder', 'libvpx', 'Packets lost', 'UI delivery', 'Rendering in this window']) {
      assert.ok(text.includes(part), `${part} in:\n${text}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('in a pop-out window shows that the stream ended instead of its last picture', async () => {
    const frame = await frameAnswer(pages.browser, [30, 30, 220]);
    const { page, context, errors } = await open({ brelk_frame: frame }, { path: '/index.html?popout=TR_bob&title=Bob' });
    await page.waitForFunction(() => Number(document.querySelector('[data-stream-view]')?.dataset.streamFrames) > 0);
    assert.equal(await page.locator('[data-stream-ended]').count(), 0);
    await page.evaluate(() => {
      window.__answers.brelk_frame = { fail: 'closed' };
    });
    await page.locator('[data-stream-ended]').waitFor();
    assert.equal(await page.locator('[data-stream-ended]').innerText(), 'The stream has ended');
    assert.equal(await page.locator('[data-stream-view] canvas').isVisible(), false, 'the last picture is gone');
    assert.equal(await page.locator('[data-stream-waiting]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('says it waits for the picture, and keeps polling the information after a failure', async () => {
    const { page, context } = await open({ brelk_stream_stats: { fail: 'code:no_such_stream: нет такой трансляции' } },
      { path: '/index.html?popout=TR_gone&title=' });
    await page.locator('[data-stream-waiting=short]').waitFor();
    assert.equal(await page.locator('[data-stream-waiting=short]').innerText(), 'Waiting for the picture…');
    await page.click('[data-stream-info-open]');
    await page.locator('[data-stream-info-state=failed]').waitFor();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'brelk_stream_stats').length >= 2, null, { timeout: 5000 });
    await context.close();
  });
});

describe('the mini stream window', () => {
  it('shows another’s screen share in small form while the call is out of view, pops it out and closes', async () => {
    const frame = await frameAnswer(pages.browser, [30, 200, 30]);
    const snap = { ...SNAP, voice: CALL([{ id: 'TR_bob', owner: '@bob:x', source: 'screen', title: 'Editor' }]) };
    const { page, context, errors } = await open({ brelk_frame: frame }, { snap });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.locator('.zorv-window-body[data-scene="screen"]').waitFor();
    assert.equal(await page.locator('[data-mini-stream]').count(), 0);
    await page.click('[data-server="!s1"] button');
    await page.click('[data-channel="!general"]');
    await page.locator('[data-mini-stream=TR_bob]').waitFor();
    await page.waitForFunction(() => Number(document.querySelector('[data-mini-stream] [data-stream-view]')?.dataset.streamFrames) > 0);
    assert.deepEqual((await sent(page, 'brelk_watch')).at(-1), { sid: 'TR_bob', quality: 'low', maxWidth: 480, fps: 8 });
    await page.click('[data-mini-popout]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_popout'));
    assert.deepEqual(await sent(page, 'brelk_popout'), [{ sid: 'TR_bob', title: 'Bob — Editor' }]);
    // The call stage let its own watch of the share go when the call went out of view.
    assert.deepEqual(await sent(page, 'brelk_unwatch'), [{ id: 5 }]);
    await page.click('[data-mini-close]');
    await page.locator('[data-mini-stream]').waitFor({ state: 'detached' });
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'brelk_unwatch').length === 2);
    assert.deepEqual(await sent(page, 'brelk_unwatch'), [{ id: 5 }, { id: 5 }]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('goes back to the call on a double click', async () => {
    const snap = { ...SNAP, voice: CALL([{ id: 'TR_bob', owner: '@bob:x', source: 'screen', title: 'Editor' }]) };
    const { page, context } = await open({}, { snap });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.click('[data-server="!s1"] button');
    await page.click('[data-channel="!general"]');
    await page.locator('[data-mini-stream] [data-stream-view]').dblclick();
    await page.locator('.zorv-window-body[data-scene="screen"]').waitFor();
    assert.equal(await page.locator('[data-mini-stream]').count(), 0);
    await context.close();
  });
});

describe('the live-now panel', () => {
  it('shows a friend’s screen share in the call as a live picture that leads to the call', async () => {
    const frame = await frameAnswer(pages.browser, [30, 30, 220]);
    const snap = {
      ...SNAP,
      friends: { friends: [{ userId: '@bob:x' }], incoming: [], outgoing: [] },
      voice: CALL([{ id: 'TR_bob', owner: '@bob:x', source: 'screen', title: 'Editor' }]),
    };
    const { page, context, errors } = await open({ brelk_frame: frame }, { snap, viewport: { width: 1500, height: 900 } });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.evaluate(() => {
      location.search = '?scene=friends&lang=en';
    });
    await page.locator('[data-active-screen=TR_bob]').waitFor();
    await page.waitForFunction(() => Number(document.querySelector('[data-active-screen] [data-stream-view]')?.dataset.streamFrames) > 0);
    assert.ok((await sent(page, 'brelk_watch')).some((a) => a.sid === 'TR_bob' && a.quality === 'low'));
    await page.click('[data-active-screen=TR_bob]');
    await page.locator('.zorv-window-body[data-scene="screen"]').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the camera hotkey', () => {
  it('turns the camera on from the call scene, where no voice bar is shown', async () => {
    const { page, context, errors } = await open({ brelk_camera_on: { name: 'Test camera', device: 'test', width: 1280, height: 720 } });
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.locator('.zorv-window-body[data-scene="voice"]').waitFor();
    assert.equal(await page.locator('[data-voice-bar]').count(), 0);
    await emit(page, 'brelk://hotkey', { action: 'camera' });
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_camera_on'));
    assert.equal((await sent(page, 'brelk_camera_on')).length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('stream ducking', () => {
  it('gives the call the stored choice and each change of it in the streaming settings', async () => {
    const { page, context, errors } = await open(
      { brelk_audio_devices: { inputs: [], outputs: [], host: 'pulse' } },
      { path: '/index.html?lang=en&scene=settings&page=voice' },
    );
    await page.locator('[data-stream-settings]').waitFor();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_stream_ducking'));
    assert.deepEqual(await sent(page, 'brelk_stream_ducking'), [{ on: true, strength: 50 }]);
    await page.locator('label.zorv-switch', { hasText: 'Lower stream sound while people speak' }).click();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'brelk_stream_ducking').length === 2);
    assert.deepEqual(await sent(page, 'brelk_stream_ducking'), [{ on: true, strength: 50 }, { on: false, strength: 50 }]);
    assert.equal(await page.locator('[data-stream-duck-strength]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
