// A signed-in user opens the voice settings in the real window: the page lists the sound server's
// devices, and the level-only microphone check shows a level that follows a tone played into the
// null sink that the test microphone hears; the push-to-talk key field takes a key.
// Usage (under dbus-run-session, with the test sound server): node voice-settings.mjs <program> <homeserver double>
import { spawn } from 'node:child_process';
import { runScenario } from './program.mjs';

/** A tone that swells and fades every 400 ms, played into the null sink for `seconds`. */
function playSwellingTone(seconds) {
  const rate = 48000;
  const pcm = Buffer.alloc(rate * seconds * 2);
  for (let i = 0; i < rate * seconds; i++) {
    const swell = 0.05 + 0.45 * Math.abs(Math.sin((Math.PI * i) / (rate * 0.4)));
    pcm.writeInt16LE(Math.round(32767 * swell * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  }
  const player = spawn('pacat', ['--playback', '--device=brelk_null', '--format=s16le', '--rate=48000', '--channels=1'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  player.stdin.on('error', () => {});
  player.stdin.end(pcm);
  return player;
}

const meterValue = 'const m = document.querySelector("[data-page=voice] [role=meter]"); return m && !m.classList.contains("is-idle") ? Number(m.getAttribute("aria-valuenow")) : null;';

await runScenario('voice-settings', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo');

  await lab.reloadPage(window, '', '?scene=settings&page=voice&lang=en');
  const devices = await window.until(
    'the sound devices on the voice page',
    'const p = document.querySelector("[data-page=voice]"); return p && p.dataset.inputs ? { inputs: p.dataset.inputs, outputs: p.dataset.outputs } : null;',
  );
  if (!devices.inputs.split(' ').includes('brelk_mic')) throw new Error(`inputs: ${devices.inputs}`);
  if (devices.inputs.split(' ').some((id) => id.endsWith('.monitor'))) throw new Error(`a monitor listed as input: ${devices.inputs}`);
  if (!devices.outputs.split(' ').includes('brelk_null')) throw new Error(`outputs: ${devices.outputs}`);

  const player = playSwellingTone(20);
  try {
    await window.click('[data-page=voice] [data-check=level]');
    const seen = new Set();
    await window.until(
      'a moving microphone level',
      `const v = (() => { ${meterValue} })(); if (v !== null && v > -80) window.__levels = [...(window.__levels ?? []), v]; return new Set(window.__levels ?? []).size >= 3 && window.__levels;`,
    ).then((levels) => levels.forEach((v) => seen.add(v)));
    if (seen.size < 3) throw new Error(`levels: ${[...seen]}`);
    await window.click('[data-page=voice] [data-check=level]');
    await window.until('the meter at rest', 'return !!document.querySelector("[data-page=voice] [role=meter].is-idle")');
  } finally {
    player.kill();
  }

  // Push to talk: the key field takes the next key pressed.
  await window.clickText('Push to talk');
  await window.click('[data-page=voice] [data-ptt-key]');
  await window.until('the key field listening', 'return !!document.querySelector("[data-page=voice] .brelk-ptt-key.is-listening")');
  await window.pressKey('\uE039'); // F9
  await window.until('F9 as the push-to-talk key', 'return document.querySelector("[data-page=voice] [data-ptt-key]")?.dataset.pttKey === "F9"');
  await lab.close(window);
});
