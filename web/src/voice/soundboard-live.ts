// The page's one soundboard, wired to the back end, the preferences and the toasts.
import { backend } from '../bridge/backend';
import { prefs } from '../prefs/store.svelte';
import { appState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import { createSoundboard, decodeWithPage, voiceServerSounds } from './soundboard-player.svelte';

export const soundboard = createSoundboard({
  soundBytes: (mxc) => backend.soundBytes(mxc),
  playPcm: (samples) => backend.playPcm(samples),
  send: (id) => backend.soundSend(id),
  decode: decodeWithPage,
  now: () => Date.now(),
  volume: () => prefs.voice.soundboard,
  me: () => appState.snap?.me ?? '',
  toast: (kind, text, opts) => void showToast(kind, text, opts),
});

let listening: (() => void) | null = null;

/** Subscribes once to the sounds others play in the call. */
export function listenForSounds(): () => void {
  listening ??= backend.onSound((payload) => void soundboard.onSound(payload, voiceServerSounds(appState.snap)));
  return listening;
}
