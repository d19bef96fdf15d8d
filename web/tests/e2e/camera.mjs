// Alice tests her camera in the voice settings, then turns it on in a call from the real window: the
// camera menu lists the built-in test camera, the preview prompt shows its moving pattern (bluish
// gradient, orange square), and the camera goes on and off again from the call's controls; on the call
// stage her own tile shows the camera's pictures while it is on, and her picture again after.
// Usage (under dbus-run-session, with the test sound server):
//   node camera.mjs <program> <homeserver double> <media-server double>
import { runScenario } from './program.mjs';

const lounge = `[...document.querySelectorAll('[data-channel]')].find((c) => c.querySelector('.brelk-channels__name')?.textContent === 'Lounge')`;
// Clicks the button with that text once it is there (a dialog may still be rising into place).
const clickButton = (text) =>
  `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(text)}); if (!b || b.disabled) return false; b.click(); return true;`;
const voicePrefs = 'return JSON.parse(localStorage.getItem("brelk.prefs") ?? "{}").voice ?? {};';

// The preview's picture: the mean colour of its top rows, how many pixels are the square's orange, and
// the square's left edge (it moves from picture to picture).
const previewColours = `
  const c = document.querySelector('[data-camera-prompt] canvas');
  if (!c || !c.width) return null;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const top = [0, 0, 0];
  const rows = Math.floor(c.height / 12);
  for (let i = 0; i < c.width * rows; i++) for (let k = 0; k < 3; k++) top[k] += d[i * 4 + k];
  let orange = 0, left = c.width;
  for (let i = 0; i < c.width * c.height; i++) {
    const [r, g, b] = [d[i * 4], d[i * 4 + 1], d[i * 4 + 2]];
    if (r > 220 && g > 140 && g < 220 && b > 90 && b < 170) { orange++; left = Math.min(left, i % c.width); }
  }
  return { width: c.width, height: c.height, top: top.map((v) => v / (c.width * rows)), orange, left };`;

await runScenario(
  'camera',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');

    // The voice settings' camera test shows the picture until it is turned off.
    await lab.reloadPage(alice, '', '?scene=settings&page=voice&lang=en');
    await alice.until('the camera section', 'return location.search.includes("page=voice") && !!document.querySelector("[data-camera-test]")');
    await alice.click('[data-camera-test]');
    await alice.until(
      'the test picture',
      'return Number(document.querySelector("[data-camera-settings] [data-camera-preview]")?.dataset.cameraFrames) > 2',
    );
    await alice.until('the turn-off button', clickButton('Turn off'));
    await alice.until('the test stopped', 'return !document.querySelector("[data-camera-settings] [data-camera-preview]")');

    await lab.reloadPage(alice, '', '?lang=en');
    await alice.until(
      'the Lounge in the channel list, in English',
      `return location.search === "?lang=en" && document.readyState === "complete" && !!(${lounge})`,
    );
    await alice.until('the Lounge opened', `const l = ${lounge}; if (!l) return false; l.querySelector('.brelk-channels__open').click(); return true;`);
    await alice.until('the join dialog', 'return !!document.querySelector("[data-prejoin]")');
    await alice.until('the join button', clickButton('Join'));
    await alice.until('the voice bar', 'return !!document.querySelector("[data-voice-bar]")');

    // The camera menu lists the test camera; choosing it keeps it.
    await alice.click('[data-camera-chevron]');
    const listed = await alice.until(
      'the cameras in the menu',
      'const m = document.querySelector("[data-camera-menu]"); return m && m.dataset.cameras ? m.dataset.cameras.split("|") : null;',
    );
    if (!listed.includes('Test camera')) throw new Error(`cameras: ${listed}`);
    await alice.click('[data-camera-menu] [data-camera="Test camera"]');
    await alice.until('the test camera chosen', `const v = (() => { ${voicePrefs} })(); return v.camera === "Test camera";`);
    await alice.run('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');
    await alice.until('the menu closed', 'return !document.querySelector("[data-camera-menu]")');

    // The prompt shows the preview of the pattern before anything is sent.
    await alice.click('[data-voice-control=camera]');
    await alice.until('the preview prompt', 'return !!document.querySelector("[data-camera-prompt]")');
    await alice.until('preview pictures', 'return Number(document.querySelector("[data-camera-preview]")?.dataset.cameraFrames) > 2');
    const first = await alice.until('the pattern in the preview', previewColours);
    if (first.width !== 640 || first.height !== 360) throw new Error(`preview size ${first.width}×${first.height}`);
    const [r, g, b] = first.top;
    if (!(b > 50 && b > r + 30 && g > r)) throw new Error(`the gradient's colour: ${first.top}`);
    if (first.orange < 1000) throw new Error(`the square: ${first.orange} orange pixels`);
    await alice.until(
      'the square moving',
      `const now = (() => { ${previewColours} })(); return now && now.orange > 1000 && now.left !== ${first.left};`,
    );

    // Turned on from the prompt; off from the call's controls.
    await alice.until('the turn-on button', clickButton('Turn on camera'));
    await alice.until('the camera on', 'return document.querySelector("[data-voice-control=camera]")?.dataset.cameraOn === "true"');
    await alice.until('the prompt closed', 'return !document.querySelector("[data-camera-prompt]")');
    await alice.click('[data-voice-control=camera]');
    await alice.until('the camera off', 'return document.querySelector("[data-voice-control=camera]")?.dataset.cameraOn === "false"');

    // On the call stage her own tile shows the camera's pictures while it is on, and her picture again after.
    await alice.until('the Lounge opened as the call', `const l = ${lounge}; if (!l) return false; l.querySelector('.brelk-channels__open').click(); return true;`);
    await alice.until('the call stage', 'return !!document.querySelector("[data-stage=grid] [data-stage-member=\'@alice:localhost\']")');
    await alice.click('[data-stage-control=camera]');
    await alice.until('the turn-on button on the stage', clickButton('Turn on camera'));
    // The tile takes the camera's stream and draws its pictures, watched like any other stream.
    await alice.until(
      'the camera in Alice’s tile',
      'const t = document.querySelector("[data-stage-member=\'@alice:localhost\']"); return !!t?.dataset.camera && t.querySelector("[data-camera-picture]")?.dataset.cameraPicture === t.dataset.camera;',
    );
    await alice.until(
      'pictures of her camera in Alice’s tile',
      'return Number(document.querySelector("[data-stage-member=\'@alice:localhost\'] [data-camera-picture]")?.dataset.cameraFrames) > 2',
    );
    await alice.click('[data-stage-control=camera]');
    await alice.until('Alice’s tile without the camera', 'const t = document.querySelector("[data-stage-member=\'@alice:localhost\']"); return !!t && !t.querySelector("[data-camera-picture]");');
    await lab.close(alice);
  },
  { media: true, env: { BRELK_FAKE_CAMERA: '1' } },
);
