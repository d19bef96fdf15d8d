// The camera hotkey for the whole page, whatever view shows the call.
import { backendExtras } from '../bridge/extras';
import { appState } from '../stores/state.svelte';
import { cameraHotkey } from './camera.svelte';

/** Follows `brelk://hotkey` with the action "camera" while in a call; the returned function stops it. */
export function startCameraHotkey(): () => void {
  const unlisten = backendExtras.onHotkey((payload) => {
    if (payload.action === 'camera' && appState.snap?.voice) cameraHotkey();
  });
  return () => void unlisten.then((stop) => stop?.());
}
