// The own camera in the call: one turn-on at a time, the preview prompt, the hotkey and the error shown
// after a failed turn-on.
import { backendExtras } from '../bridge/extras';
import { errorText } from '../lib/errors';
import { currentLang } from '../lib/lang.svelte';
import { prefs, setPrefs } from '../prefs/store.svelte';
import { appState } from '../stores/state.svelte';
import { CAMERA_ERROR_MS, cameraErrorText, cameraPress } from './camera-logic';

export const cameraState = $state({
  turningOn: false,
  prompt: false,
  error: '',
  /** Set at once by a turn-on or turn-off, until the next snapshot says the same. */
  on: null as boolean | null,
});

let errorTimer: ReturnType<typeof setTimeout> | undefined;

export function cameraIsOn(): boolean {
  return cameraState.on ?? appState.snap?.voice?.selfCamera === true;
}

function showError(text: string) {
  cameraState.error = text;
  clearTimeout(errorTimer);
  errorTimer = setTimeout(() => (cameraState.error = ''), CAMERA_ERROR_MS);
}

/** Turns the chosen camera (or the one given) on; true when it went on. */
export async function turnCameraOn(device: string = prefs.voice.camera): Promise<boolean> {
  if (cameraState.turningOn) return false;
  cameraState.turningOn = true;
  try {
    await backendExtras.cameraOn(device || null);
    if (device !== prefs.voice.camera) setPrefs('voice', { camera: device });
    cameraState.on = true;
    cameraState.error = '';
    return true;
  } catch (err) {
    showError(cameraErrorText(errorText(err), currentLang()));
    return false;
  } finally {
    cameraState.turningOn = false;
  }
}

export async function turnCameraOff() {
  cameraState.on = false;
  await backendExtras.cameraOff().catch(() => {});
}

/** The camera button and the call menu's camera entry. */
export function pressCamera() {
  const action = cameraPress(cameraIsOn(), prefs.voice.cameraPreview);
  if (action === 'off') void turnCameraOff();
  else if (action === 'prompt') cameraState.prompt = !cameraState.prompt;
  else void turnCameraOn();
}

/** The camera hotkey: off when on, otherwise on at once, without the prompt. */
export function cameraHotkey() {
  if (cameraIsOn()) {
    void turnCameraOff();
    return;
  }
  cameraState.prompt = false;
  void turnCameraOn();
}

/** A choice in the menu: stored, and taken at once while the camera is on. */
export function chooseCamera(device: string) {
  setPrefs('voice', { camera: device });
  if (cameraIsOn()) void turnCameraOn(device);
}

/** The snapshot caught up: it is the one to follow again. */
export function followSnapshotCamera(selfCamera: boolean | undefined) {
  if (cameraState.on !== null && cameraState.on === (selfCamera === true)) cameraState.on = null;
}
