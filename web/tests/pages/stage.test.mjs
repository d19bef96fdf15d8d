// The call stage in the built page, against a shell double: member tiles with their marks and cameras,
// screen shares small in the grid and large when focused, and the watches that follow what is shown.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, usePages, withShell } from './harness.mjs';

const pages = usePages();

const MEMBERS = [
  { userId: '@me:x', muted: true, speaking: false },
  { userId: '@bob:x', speaking: true },
  { userId: '@eve:x', muted: true, deafened: true },
];
const CALL = (streams, members = MEMBERS) => ({ serverId: '!s1', channelId: 'voice:!talk', streams, members, selfMuted: true });
const SNAP = {
  me: '@me:x',
  users: { '@bob:x': { name: 'Bob' }, '@eve:x': { name: 'Eve' } },
  servers: [{ id: '!s1', name: 'Alpha', short: 'AL', hue: 40, memberIds: ['@me:x', '@bob:x', '@eve:x'], members: 3, roles: {}, myLevel: 100 }],
  channels: { '!s1': [{ id: '!general', kind: 'text', name: 'general' }, { id: 'voice:!talk', kind: 'voice', name: 'Talk', voice: ['@me:x', '@bob:x', '@eve:x'] }] },
  messages: {},
  dms: [],
  groups: [],
  voice: CALL([]),
  recovery: 'enabled',
  newDevices: [],
  conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
};
const BOB_SHARE = { id: 'TR_bob', owner: '@bob:x', source: 'screen', title: 'Editor' };
const EVE_SHARE = { id: 'TR_eve', owner: '@eve:x', source: 'screen', title: 'Game' };
const BOB_CAMERA = { id: 'TR_bobcam', owner: '@bob:x', source: 'camera', title: 'cam' };

/** A solid JPEG made by the browser, with the frame answer's 16-byte header before it. */
async function frameAnswer(browser, w = 64, h = 36) {
  const page = await browser.newPage();
  const jpeg = await page.evaluate(async ([w, h]) => {
    const canvas = new OffscreenCanvas(w, h);
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = 'rgb(200,40,40)';
    ctx.fillRect(0, 0, w, h);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    return [...new Uint8Array(await blob.arrayBuffer())];
  }, [w, h]);
  await page.close();
  const head = Buffer.alloc(16);
  head.writeUInt32LE(w, 0);
  head.writeUInt32LE(h, 4);
  head.writeBigUInt64LE(1n, 8);
  return [...head, ...jpeg];
}

async function open(snap, { scene = 'voice', frame = [], width = 1400 } = {}) {
  const context = await pages.browser.newContext({ viewport: { width, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await withShell(page, {
    brelk_restore: true, brelk_snapshot: snap, brelk_emails: [], brelk_frame: frame, brelk_set_watch: null, brelk_unwatch: null,
    brelk_frame_close: null, brelk_stream_volume: null, brelk_voice_mute: null, brelk_invite_links: [],
    brelk_history: null, brelk_view: null, brelk_read: null, brelk_room_perms: { pin: false, redact: false, room_mention: false },
  });
  // Each watch gets an id of its own, so the page's unwatches name which one ended.
  await page.addInitScript(() => {
    const answer = window.fetch;
    let next = 1;
    window.fetch = async (input, init = {}) => {
      if (String(input).endsWith('/brelk_watch')) {
        const args = JSON.parse(init.body);
        const id = next++;
        window.__calls.push({ cmd: 'brelk_watch', args: { ...args, id } });
        return new Response(JSON.stringify({ id, mailbox: 100 + id }), { headers: { 'content-type': 'application/json' } });
      }
      return answer(input, init);
    };
  });
  await page.goto(`${pages.server.url}/index.html?lang=en&scene=${scene}`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  return { page, context, errors };
}

const sent = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
/** The streams watched now: every watch not yet unwatched, by stream id and options. */
async function watching(page) {
  const all = await calls(page);
  const ended = new Set(all.filter((c) => c.cmd === 'brelk_unwatch').map((c) => c.args.id));
  return all.filter((c) => c.cmd === 'brelk_watch' && !ended.has(c.args.id)).map((c) => `${c.args.sid} ${c.args.quality}/${c.args.maxWidth}/${c.args.fps}`).sort();
}
async function until(page, what, expected) {
  try {
    await page.waitForFunction(async (want) => JSON.stringify(await window.__stageWatching()) === JSON.stringify(want), expected, { timeout: 5000 });
  } catch {
    assert.deepEqual(await watching(page), expected, what);
  }
}
async function exposeWatching(page) {
  await page.evaluate(() => {
    window.__stageWatching = () => {
      const ended = new Set(window.__calls.filter((c) => c.cmd === 'brelk_unwatch').map((c) => c.args.id));
      return window.__calls.filter((c) => c.cmd === 'brelk_watch' && !ended.has(c.args.id)).map((c) => `${c.args.sid} ${c.args.quality}/${c.args.maxWidth}/${c.args.fps}`).sort();
    };
  });
}

const tileMarks = (page) =>
  page.$$eval('[data-stage-member]', (tiles) =>
    tiles.map((t) => ({ id: t.dataset.stageMember, speaking: t.dataset.speaking === 'true', mark: t.querySelector('[data-mark]')?.dataset.mark ?? null, ring: t.classList.contains('is-speaking') })));

describe('the call stage', () => {
  it('shows a tile per member with the speaking ring and the muted and deafened marks, and invites into the channel', async () => {
    const { page, context, errors } = await open(SNAP);
    await page.locator('[data-stage=grid]').waitFor();
    assert.deepEqual(await tileMarks(page), [
      { id: '@me:x', speaking: false, mark: 'muted', ring: false },
      { id: '@bob:x', speaking: true, mark: null, ring: true },
      { id: '@eve:x', speaking: false, mark: 'deafened', ring: false },
    ]);
    assert.match(await page.locator('[data-stage-member="@bob:x"]').innerText(), /Bob/);
    assert.equal(await page.locator('[data-stage-share]').count(), 0);
    assert.equal(await page.locator('[data-stage-control=mute]').getAttribute('aria-label'), 'Unmute');
    await page.click('[data-stage-control=mute]');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'brelk_voice_mute'));
    assert.deepEqual(await sent(page, 'brelk_voice_mute'), [{ muted: false }]);
    await page.click('[data-stage-invite]');
    await page.locator('[data-invite-dialog="!s1"]').waitFor();
    assert.match(await page.locator('.brelk-invite__lead').innerText(), /straight to this channel/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('draws a member’s camera in their tile, watched at the tile’s size', async () => {
    const frame = await frameAnswer(pages.browser);
    const { page, context, errors } = await open({ ...SNAP, voice: CALL([BOB_CAMERA]) }, { frame });
    await page.waitForFunction(() => Number(document.querySelector('[data-stage-member="@bob:x"] [data-camera-frames]')?.dataset.cameraFrames) > 0);
    assert.equal(await page.locator('[data-stage-member="@bob:x"]').getAttribute('data-camera'), 'TR_bobcam');
    assert.equal(await page.locator('[data-stage-member="@eve:x"] [data-camera-picture]').count(), 0);
    const [watch] = await sent(page, 'brelk_watch');
    assert.equal(watch.sid, 'TR_bobcam');
    assert.equal(watch.fps, 30, 'a tile this wide asks for the camera’s own rate');
    assert.equal(watch.quality, 'high');
    assert.ok(watch.maxWidth > 0 && watch.maxWidth <= 1280);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('shows a share small in the grid, large when clicked with the others in a strip, and watches only what is shown', async () => {
    const { page, context, errors } = await open({ ...SNAP, voice: CALL([BOB_CAMERA, BOB_SHARE, EVE_SHARE]) });
    await exposeWatching(page);
    await page.locator('[data-stage=grid] [data-stage-share=TR_eve]').waitFor();
    await until(page, 'the grid watches every share small and the camera', ['TR_bob low/480/8', 'TR_bobcam high/' + (await cameraWidth(page)) + '/30', 'TR_eve low/480/8'].sort());

    await page.click('[data-stage-share=TR_eve]');
    await page.locator('.zorv-window-body[data-scene="screen"]').waitFor();
    await page.locator('[data-stage=focus][data-stage-focus=TR_eve] [data-stage-form=large] [data-stream-view=TR_eve]').waitFor();
    assert.deepEqual(await page.$$eval('[data-stage-strip-tiles] > *', (cells) => cells.map((c) => c.firstElementChild.dataset.stageMember ?? c.firstElementChild.dataset.stageShare)),
      ['@me:x', '@bob:x', '@eve:x', 'TR_bob']);
    await until(page, 'the focused share is watched large, the strip small', ['TR_bob low/480/8', 'TR_bobcam low/640/15', 'TR_eve high/0/60']);

    await page.click('[data-stage-strip]');
    await page.locator('[data-stage-strip-tiles]').waitFor({ state: 'detached' });
    await until(page, 'a hidden strip leaves the large share alone', ['TR_eve high/0/60']);
    await page.click('[data-stage-strip]');

    await page.click('[data-stage-strip-tiles] [data-stage-share=TR_bob]');
    await page.locator('[data-stage-focus=TR_bob]').waitFor();
    await page.click('[data-stage-grid]');
    await page.locator('.zorv-window-body[data-scene="voice"] [data-stage=grid]').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('in stream mode shows another’s share large before an own one', async () => {
    const mine = { id: 'TR_me', owner: '@me:x', source: 'screen', title: 'Screen 1', mine: true };
    const { page, context } = await open({ ...SNAP, voice: CALL([mine, BOB_SHARE]) }, { scene: 'screen' });
    await page.locator('[data-stage=focus][data-stage-focus=TR_bob]').waitFor();
    await context.close();
  });

  it('carries the soundboard and the push-to-talk hint, which the hidden voice bar holds elsewhere', async () => {
    const { page, context, errors } = await open(SNAP);
    await page.evaluate(() => {
      const stored = JSON.parse(localStorage.getItem('brelk.prefs') ?? '{}');
      localStorage.setItem('brelk.prefs', JSON.stringify({ ...stored, voice: { ...(stored.voice ?? {}), mode: 'ptt', pttKey: 'KeyV' } }));
    });
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    await page.locator('[data-stage]').waitFor();
    assert.equal(await page.locator('[data-voice-bar]').count(), 0, 'the voice bar is out of sight in the call scene');
    await page.locator('.brelk-stage [data-ptt-hint="KeyV"]').waitFor();
    await page.click('[data-stage-control=soundboard]');
    await page.locator('[data-soundboard]').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('shows nothing when not in a call', async () => {
    const { page, context } = await open({ ...SNAP, voice: null });
    await page.locator('.zorv-window-body').waitFor();
    assert.equal(await page.locator('[data-stage]').count(), 0);
    await context.close();
  });
});

/** The width a camera tile of this page asks for: the tile's width in device pixels, at most 1280. */
async function cameraWidth(page) {
  return page.evaluate(() => Math.min(1280, Math.round(document.querySelector('[data-camera-picture]').clientWidth * devicePixelRatio)));
}

describe('the call chat', () => {
  const TALK = { ...SNAP, messages: { '!talk': [{ id: '$t1', author: '@bob:x', text: 'can you hear me', ts: 1_700_000_000_000 }] } };

  it('opens beside the stage with the voice channel’s messages, asks their history once and closes again', async () => {
    const { page, context, errors } = await open(TALK);
    await page.locator('[data-stage=grid]').waitFor();
    assert.equal(await page.locator('[data-voice-chat]').count(), 0);
    await page.click('[data-stage-chat]');
    await page.locator('[data-voice-chat="!talk"]').waitFor();
    assert.match(await page.locator('[data-voice-chat] .brelk-voicechat__title').innerText(), /Talk/);
    assert.match(await page.locator('[data-voice-chat] [data-view=chat]').innerText(), /can you hear me/);
    assert.equal(await page.locator('[data-stage=grid]').count(), 1, 'at 1400 px the stage stays beside the chat');
    assert.deepEqual(await sent(page, 'brelk_history'), [{ roomId: '!talk' }]);
    await page.click('[data-voice-chat-close]');
    await page.locator('[data-voice-chat]').waitFor({ state: 'detached' });
    await page.click('[data-stage-chat]');
    await page.locator('[data-voice-chat="!talk"]').waitFor();
    assert.deepEqual(await sent(page, 'brelk_history'), [{ roomId: '!talk' }], 'the history is asked once per page');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('opens outside a call as the page from the voice channel’s chat button, with its name, and closes to the overview', async () => {
    const { page, context, errors } = await open({ ...TALK, voice: null }, { scene: 'channels' });
    await page.click('[data-server="!s1"] button');
    await page.locator('[data-channel="voice:!talk"]').hover();
    await page.click('[data-voice-chat-open="voice:!talk"]');
    const chat = page.locator('.brelk-main [data-view=chat][data-room="!talk"][data-voice]');
    await chat.waitFor();
    assert.match(await chat.innerText(), /can you hear me/);
    assert.equal(await chat.locator('.brelk-chat__title').innerText(), 'Talk');
    assert.equal(await page.locator('[data-stage]').count(), 0, 'no call is joined');
    assert.ok((await sent(page, 'brelk_history')).some((a) => a.roomId === '!talk'), 'its history is asked');
    assert.equal((await sent(page, 'brelk_voice_join')).length, 0);
    await chat.locator('[data-chat-close]').click();
    await chat.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('takes the whole stage when the window is too narrow for both, and its close brings the stage back', async () => {
    const { page, context, errors } = await open(TALK, { width: 1200 });
    await page.locator('[data-stage=grid]').waitFor();
    await page.click('[data-stage-chat]');
    await page.locator('[data-voice-chat="!talk"]').waitFor();
    assert.equal(await page.locator('[data-stage]').count(), 0);
    await page.click('[data-voice-chat-close]');
    await page.locator('[data-stage=grid]').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});
