// Short interface sounds made with Web Audio.
import { appState, toastState } from './state.svelte';

let context: AudioContext | null = null;
let suspendTimer: ReturnType<typeof setTimeout> | null = null;
let soundingUntil = 0; // Date.now() when the last scheduled tone ends
// After the last tone ends: a running context keeps the audio output going in silence, a steady cost
// to the page for as long as the program runs.
const SUSPEND_AFTER_MS = 500;
const LEAD_S = 0.01; // the first tone starts this long after the call
const RING_STEPS = 2.6; // a tone sounds for this many steps

export function playTones(freqs: number[], step = 0.09, gain = 0.07, wave: OscillatorType = 'sine'): void {
  try {
    context ??= new AudioContext();
    const ctx = context;
    if (ctx.state === 'suspended') void ctx.resume();
    if (suspendTimer !== null) clearTimeout(suspendTimer);
    const now = Date.now();
    const lastEnds = LEAD_S + (freqs.length - 1) * step + RING_STEPS * step;
    soundingUntil = Math.max(soundingUntil, now + lastEnds * 1000);
    suspendTimer = setTimeout(() => {
      suspendTimer = null;
      void ctx.suspend();
    }, soundingUntil - now + SUSPEND_AFTER_MS);
    freqs.forEach((freq, i) => {
      const t = ctx.currentTime + LEAD_S + i * step;
      const osc = ctx.createOscillator();
      const amp = ctx.createGain();
      osc.type = wave;
      osc.frequency.value = freq;
      amp.gain.setValueAtTime(0, t);
      amp.gain.linearRampToValueAtTime(gain, t + 0.012);
      amp.gain.exponentialRampToValueAtTime(0.0001, t + 2.4 * step);
      osc.connect(amp).connect(ctx.destination);
      osc.start(t);
      osc.stop(t + RING_STEPS * step);
    });
  } catch {
    // No audio output: cues are optional.
  }
}

export const CUES: Record<string, [number[], number, number, OscillatorType]> = {
  message: [[880, 1175], 0.07, 0.05, 'sine'],
  mention: [[988, 1319, 1568], 0.075, 0.07, 'sine'],
  voiceLost: [[660, 494, 392], 0.11, 0.06, 'triangle'],
  voiceBack: [[392, 523, 659], 0.09, 0.06, 'triangle'],
};
const OTHER_CUE: [number[], number, number, OscillatorType] = [[330, 262], 0.12, 0.05, 'triangle'];

export interface NotifyPrefsView {
  soundMessage?: boolean;
  dnd?: boolean;
}

/** The notify section is passed in, so this module does not depend on the preference store. */
export function playCue(kind: string, suppressed: boolean, notify: NotifyPrefsView): void {
  if (suppressed || notify.soundMessage === false || notify.dnd) return;
  const [freqs, step, gain, wave] = CUES[kind] ?? OTHER_CUE;
  playTones(freqs, step, gain, wave);
}

export function playToggleCue(on: boolean): void {
  playTones(on ? [660, 880] : [880, 587], 0.09, 0.08, 'sine');
}

export function dndActive(): boolean {
  return Boolean(appState.snap?.dnd) || Boolean(toastState.prefs?.dnd);
}
