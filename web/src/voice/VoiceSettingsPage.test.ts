// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { appState } from '../stores/state.svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import VoiceSettingsPage from './VoiceSettingsPage.svelte';

document.documentElement.dataset.motion = 'reduce';
let shell: FakeShell;
let mounted: Record<string, unknown> | null = null;

const DEVICES = {
  inputs: [{ id: 'brelk_mic', name: 'Test mic', default: true, kind: 'microphone' }],
  outputs: [
    { id: 'brelk_null', name: 'Null output', default: true, kind: 'speaker' },
    { id: 'arctis', name: 'Arctis Nova 7', default: false, kind: 'speaker' },
  ],
  host: 'PulseAudio',
};
const STATUS = { inputRunning: true, inputMissing: false, outputMissing: false, inputRate: 48000, denoise: 'mumble-rnnoise' };

beforeEach(() => {
  shell = installFakeShell();
  shell.answer('brelk_audio_devices', DEVICES).answer('brelk_audio_settings', STATUS).answer('brelk_mic_test', STATUS);
  shell.answer('brelk_app_audio_support', { available: true, backend: 'pulse-sink-input', reason: null });
  setLang('en');
});
afterEach(() => {
  appState.snap = null;
  if (mounted) unmount(mounted);
  mounted = null;
  document.body.innerHTML = '';
  resetTransport();
  setLang('ru');
});
const settle = async () => {
  for (let i = 0; i < 6; i++) await flush();
  flushSync();
};
function render() {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted = mount(VoiceSettingsPage, { target, props: { query: {} } });
  flushSync();
  return target;
}

describe('voice settings page', () => {
  it('lists the devices, pushes the settings once, and the level check lights the meter from the events', async () => {
    const root = render();
    await settle();
    const page = root.querySelector<HTMLElement>('[data-page=voice]')!;
    expect(page.dataset.inputs).toBe('brelk_mic');
    expect(page.dataset.outputs).toBe('brelk_null arctis');
    expect(shell.named('brelk_audio_settings')).toHaveLength(1);

    root.querySelector<HTMLButtonElement>('[data-check=level]')!.click();
    await settle();
    const on = shell.last('brelk_mic_test')!.args!;
    expect(on.on).toBe(true);
    expect(typeof on.seq).toBe('number');
    shell.emit('brelk://mic-level', { db: -40, peakDb: -30, threshold: -50, open: true, speech: 1 });
    await settle();
    const meter = root.querySelector<HTMLElement>('[role=meter]')!;
    expect(meter.dataset.lit).toBe('24');
    expect(meter.getAttribute('aria-valuenow')).toBe('-40');

    root.querySelector<HTMLButtonElement>('[data-check=level]')!.click();
    await settle();
    const off = shell.last('brelk_mic_test')!.args!;
    expect(off.on).toBe(false);
    expect(off.seq as number).toBeGreaterThan(on.seq as number);
  });

  it('in a call keeps the level test on, so "now" is the threshold the engine uses, and lets it go with the page', async () => {
    appState.snap = { voice: { channelId: 'voice:!talk', members: [], streams: [] } } as unknown as Snapshot;
    shell.answer('brelk_mic_monitor', STATUS);
    const root = render();
    await settle();
    expect(shell.named('brelk_mic_test').map((c) => c.args!.on)).toEqual([true]);
    const sensitivity = () => [...root.querySelectorAll('p')].map((p) => p.textContent ?? '').find((t) => t.startsWith('Auto: follows room noise'));
    shell.emit('brelk://mic-level', { db: -62, peakDb: -60, threshold: -91.2, open: false, speech: 0 });
    await settle();
    expect(sensitivity()).toBe('Auto: follows room noise, now \u221291 dB.');
    expect(root.querySelector<HTMLElement>('[role=meter]')!.getAttribute('aria-valuenow')).toBe('-62');

    // Another check takes the microphone for a while; the level test comes back after it.
    root.querySelector<HTMLButtonElement>('[data-check=monitor]')!.click();
    await settle();
    root.querySelector<HTMLButtonElement>('[data-check=monitor]')!.click();
    await settle();
    expect(shell.named('brelk_mic_test').map((c) => c.args!.on)).toEqual([true, false, true]);

    unmount(mounted!);
    mounted = null;
    await settle();
    expect(shell.named('brelk_mic_test').map((c) => c.args!.on)).toEqual([true, false, true, false]);
  });

  it('shows the missing-device warning and the narrow-band microphone warning from the status', async () => {
    shell.answer('brelk_audio_settings', { ...STATUS, inputMissing: true, inputName: 'Test mic', inputRate: 16000 });
    const root = render();
    await settle();
    expect(root.textContent).toContain('Selected device not found');
    expect(root.textContent).toContain('Using the system default: Test mic');
    expect(root.textContent).toContain('The mic only gives 16 kHz');
  });

  it('says the sound server’s failures in the page’s language, with the back end’s words as the detail', async () => {
    shell.answer('brelk_app_audio_support', { available: false, backend: 'pulse-sink-input', reason: 'звуковой сервер недоступен (sound server: Connection refused)' });
    let root = render();
    await settle();
    expect(root.querySelector('[data-app-audio-reason]')!.textContent).toBe('Not available on this system: the sound server isn’t available');
    expect(root.textContent).toContain('(sound server: Connection refused)');
    unmount(mounted!);
    mounted = null;

    setLang('ru');
    shell.answer('brelk_audio_settings', { ...STATUS, inputRunning: false, inputError: 'open the microphone: sound server: Connection refused' });
    root = render();
    await settle();
    const line = root.querySelector('.brelk-voice__error')!;
    expect(line.firstChild!.textContent).toBe('Звуковой сервер недоступен');
    expect(line.querySelector('small')!.textContent).toBe('open the microphone: sound server: Connection refused');
  });

  it('says an output device that went as not found, keeping the back end’s words as the detail', async () => {
    const raw = 'open output: open playback: No such entity';
    shell.answer('brelk_audio_settings', { ...STATUS, outputError: raw });
    const root = render();
    await settle();
    const line = root.querySelector('.brelk-voice__error')!;
    expect(line.firstChild!.textContent).toBe('Selected device not found');
    expect(line.querySelector('small')!.textContent).toBe(raw);
  });
});
