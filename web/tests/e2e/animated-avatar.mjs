// alice sets an animated avatar in the real window: a two-frame GIF chosen on the account page goes
// through the picture editor's circle crop, another client reads her new avatar from her profile as
// a square GIF that still has both frames, and after a restart her account page shows that file.
// Usage (under dbus-run-session): node animated-avatar.mjs <program> <homeserver double>
import gifenc from 'gifenc';
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const ALICE = '@alice:localhost';
const q = (css) => JSON.stringify(css);
const present = (css) => `return !!document.querySelector(${q(css)})`;

/** A 64 x 64 GIF of two frames, red then blue, each shown for 200 ms. */
function twoFrameGif() {
  const { GIFEncoder, applyPalette, quantize } = gifenc;
  const gif = GIFEncoder();
  for (const [r, g, b] of [[220, 30, 30], [30, 30, 220]]) {
    const rgba = new Uint8Array(64 * 64 * 4);
    for (let i = 0; i < rgba.length; i += 4) rgba.set([r, g, b, 255], i);
    const palette = quantize(rgba, 4);
    gif.writeFrame(applyPalette(rgba, palette), 64, 64, { palette, delay: 200 });
  }
  gif.finish();
  return Buffer.from(gif.bytes());
}

/** The frames of a GIF: its image descriptors, found by walking its blocks. */
function gifFrames(bytes) {
  if (bytes.subarray(0, 3).toString('latin1') !== 'GIF') throw new Error('not a GIF');
  let at = 13;
  if (bytes[10] & 0x80) at += 3 * (1 << ((bytes[10] & 7) + 1));
  const skipBlocks = () => {
    while (bytes[at] !== 0) at += bytes[at] + 1;
    at += 1;
  };
  let frames = 0;
  while (at < bytes.length && bytes[at] !== 0x3b) {
    if (bytes[at] === 0x21) {
      at += 2;
      skipBlocks();
    } else if (bytes[at] === 0x2c) {
      frames += 1;
      const flags = bytes[at + 9];
      at += 10;
      if (flags & 0x80) at += 3 * (1 << ((flags & 7) + 1));
      at += 1; // the code size
      skipBlocks();
    } else throw new Error(`unexpected GIF block ${bytes[at]} at ${at}`);
  }
  return { width: bytes.readUInt16LE(6), height: bytes.readUInt16LE(8), frames };
}

await runScenario('animated-avatar', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo');
  await lab.reloadPage(window, '', '?lang=en');
  await window.until('alice signed in again', present('.brelk-rail [data-server]'));
  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  const before = (await bob.call('GET', `/profile/${encodeURIComponent(ALICE)}`)).avatar_url ?? null;

  await window.click('.brelk-me__gear');
  await window.until('the account page', present('.brelk-profile__buttons input[type=file]'));
  // The GIF goes in through the page's file input, as the picker would put it there.
  await window.run(`
    const bytes = Uint8Array.from(atob(${JSON.stringify(twoFrameGif().toString('base64'))}), (c) => c.charCodeAt(0));
    const input = document.querySelector('.brelk-profile__buttons input[type=file]');
    const list = new DataTransfer();
    list.items.add(new File([bytes], 'blink.gif', { type: 'image/gif' }));
    input.files = list.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));`);
  await window.until('the picture editor with its circle', present('[data-crop=circle] .brelk-crop__frame img'));
  await window.until('the editor keeping the animation', `return document.querySelector('[data-crop=circle]').textContent.includes('Animation is kept')`);
  await window.clickText('Apply');
  await window.until('the editor closed', `return !document.querySelector('[data-crop]')`);

  let avatar = null;
  const deadline = Date.now() + 60_000;
  while (!avatar) {
    const url = (await bob.call('GET', `/profile/${encodeURIComponent(ALICE)}`)).avatar_url ?? null;
    if (url && url !== before) avatar = url;
    else if (Date.now() > deadline) throw new Error(`alice's avatar stayed ${url}`);
    else await new Promise((resolve) => setTimeout(resolve, 250));
  }
  const media = await fetch(`${lab.homeserver}/_matrix/client/v1/media/download/${avatar.slice('mxc://'.length)}`, {
    headers: { authorization: `Bearer ${bob.token}` },
  });
  if (!media.ok) throw new Error(`the avatar's download answered ${media.status}`);
  const type = media.headers.get('content-type');
  const gif = gifFrames(Buffer.from(await media.arrayBuffer()));
  if (!type?.startsWith('image/gif') || gif.width !== 256 || gif.height !== 256 || gif.frames !== 2) {
    throw new Error(`alice's avatar is ${type} ${JSON.stringify(gif)}`);
  }
  const shown = await window.until('the new avatar on the account page', `return document.querySelector('.brelk-profile__avatar img')?.src || null`);
  if (!shown) throw new Error('no avatar shown');

  // After a restart the program knows at most a still thumbnail of the picture: the card shows the file.
  await lab.close(window);
  const again = await lab.open();
  await again.until('alice signed in again', present('.brelk-rail [data-server]'));
  await again.click('.brelk-me__gear');
  await again.until(
    'the avatar file on the account page after the restart',
    `const img = document.querySelector('.brelk-profile__avatar img');
     return !!img && img.src.startsWith('blob:') && img.complete && img.naturalWidth === 256;`,
  );
});
