// Alice changes her voice from the user panel in the real window: the microphone popover lists the sound
// server's devices and takes one, a bitrate and a noise mode; in a call, the noise popover sets a mode,
// shows the level of a tone played into what the test microphone hears, and lets her hear herself.
// Usage (under dbus-run-session, with the test sound server):
//   node voice-popovers.mjs <program> <homeserver double> <media-server double>
import { spawn } from 'node:child_process';
import { runScenario } from './program.mjs';

const lounge = `[...document.querySelectorAll('[data-channel]')].find((c) => c.querySelector('.brelk-channels__name')?.textContent === 'Lounge')`;
const voicePrefs = 'return JSON.parse(localStorage.getItem("brelk.prefs") ?? "{}").voice ?? {};';

/** A steady tone played into the null sink the test microphone hears, for `seconds`. */
function playTone(seconds) {
  const rate = 48000;
  const pcm = Buffer.alloc(rate * seconds * 2);
  for (let i = 0; i < rate * seconds; i++) pcm.writeInt16LE(Math.round(32767 * 0.4 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const player = spawn('pacat', ['--playback', '--device=brelk_null', '--format=s16le', '--rate=48000', '--channels=1'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  player.stdin.on('error', () => {});
  player.stdin.end(pcm);
  return player;
}

async function closePopover(window, selector) {
  await window.run('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');
  await window.until('the popover closed', `return !document.querySelector(${JSON.stringify(selector)})`);
}

await runScenario(
  'voice-popovers',
  async (lab) => {
    const alice = await lab.openSignedIn('alice', 'demo');
    await lab.reloadPage(alice, '', '?lang=en');

    // The microphone popover: the devices, then one of them, a bitrate and a noise mode.
    await alice.until(
      'the microphone chevron',
      'return !!document.querySelector("[data-device-chevron=input]")',
    );
    await alice.click('[data-device-chevron=input]');
    const listed = await alice.until(
      'the microphones in the popover',
      'const p = document.querySelector("[data-device-popover=input]"); return p && p.dataset.devices ? p.dataset.devices.split(" ") : null;',
    );
    if (!listed.includes('brelk_mic')) throw new Error(`microphones: ${listed}`);
    await alice.click('[data-device-popover=input] [data-device="brelk_mic"]');
    await alice.click('[data-device-popover=input] [data-bitrate="128"]');
    await alice.click('[data-device-popover=input] [data-noise="light"]');
    await alice.until(
      'the choices kept',
      `const v = (() => { ${voicePrefs} })(); return v.input === "brelk_mic" && v.bitrate === 128 && v.noise === "light";`,
    );
    await alice.until(
      'the checked microphone',
      'return document.querySelector("[data-device-popover=input] [data-device=brelk_mic]")?.getAttribute("aria-checked") === "true"',
    );
    await alice.until('the picker on 128 kbps', 'return document.querySelector("[data-voice-quality]")?.dataset.voiceQuality === "128"');
    await closePopover(alice, '[data-device-popover=input]');

    // The output popover lists the null sink.
    await alice.click('[data-device-chevron=output]');
    const outputs = await alice.until(
      'the outputs in the popover',
      'const p = document.querySelector("[data-device-popover=output]"); return p && p.dataset.devices ? p.dataset.devices.split(" ") : null;',
    );
    if (!outputs.includes('brelk_null')) throw new Error(`outputs: ${outputs}`);
    await closePopover(alice, '[data-device-popover=output]');

    // In a call: the noise popover.
    await alice.until('the Lounge in the channel list', `return !!(${lounge})`);
    await alice.run(`(${lounge}).querySelector('.brelk-channels__open').click()`);
    await alice.until('the join dialog', 'return !!document.querySelector("[data-prejoin]")');
    await alice.clickText('Join');
    await alice.until('the voice bar', 'return !!document.querySelector("[data-voice-bar]")');
    await alice.click('[data-voice-control=noise]');
    await alice.until('the noise popover on the light mode', 'return document.querySelector("[data-noise-popover]")?.dataset.noisePopover === "light"');
    await alice.run('document.querySelector("[data-noise-popover] input[value=classic]").click()');
    await alice.until(
      'the classic mode described',
      'return document.querySelector("[data-noise-about]")?.textContent.includes("gently reduces background noise")',
    );
    const player = playTone(20);
    try {
      await alice.until(
        'the level of the tone in the popover',
        'const m = document.querySelector("[data-noise-popover] [role=meter]"); return m && !m.classList.contains("is-idle") && Number(m.dataset.lit) > 0;',
      );
    } finally {
      player.kill();
    }
    await alice.click('[data-noise-popover] [data-hear-myself]');
    await alice.until('hearing herself', 'return document.querySelector("[data-noise-popover] [data-hear-myself]")?.dataset.hearMyself === "on"');
    await alice.click('[data-noise-popover] [data-hear-myself]');
    await alice.until('not hearing herself', 'return document.querySelector("[data-noise-popover] [data-hear-myself]")?.dataset.hearMyself === "off"');
    await closePopover(alice, '[data-noise-popover]');
    const v = await alice.run(voicePrefs);
    if (v.noise !== 'classic') throw new Error(`noise kept: ${v.noise}`);
    await lab.close(alice);
  },
  { media: true },
);
