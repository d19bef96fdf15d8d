// The page's join sounds, fed by every snapshot and played through the audio engine.
import { profileExtras } from '../account/profile-extra.svelte';
import { untrack } from 'svelte';
import { backend } from '../bridge/backend';
import { prefs } from '../prefs/store.svelte';
import { appState } from '../stores/state.svelte';
import { createJoinSounds } from './join-sounds';
import { decodeWithPage } from './soundboard-player.svelte';
import { levelledPcm, SAMPLE_RATE } from './soundboard';

const clips = new Map<string, Int16Array>();

async function loadPcm(mxc: string): Promise<Int16Array> {
  const cached = clips.get(mxc);
  if (cached) return cached;
  const pcm = levelledPcm((await decodeWithPage(await backend.soundBytes(mxc), SAMPLE_RATE)).channels);
  clips.set(mxc, pcm);
  return pcm;
}

const joinSounds = createJoinSounds({
  now: () => Date.now(),
  volume: () => prefs.voice.soundboard,
  joinSoundOf: async (userId) => (await profileExtras.load(userId)).joinSound,
  loadPcm,
  playPcm: (samples) => backend.playPcm(samples),
});

/** Watches the call for joiners until the returned function is called. */
export function watchJoinSounds(): () => void {
  return $effect.root(() => {
    $effect(() => {
      const snap = appState.snap;
      untrack(() => joinSounds.onSnapshot(snap));
    });
  });
}
