// The stream views in the root view's slots, the per-stream volumes applied from every snapshot and the
// camera hotkey, started once by the root view.
import { untrack } from 'svelte';
import { startHooks } from '../app/root.svelte';
import { lazyView } from '../app/lazy';
import { registerView } from '../app/views';
import { backend } from '../bridge/backend';
import { prefs } from '../prefs/store.svelte';
import { appState } from '../stores/state.svelte';
import { startCameraHotkey } from '../voice/camera-hotkey';
import MiniStreamWindow from './MiniStreamWindow.svelte';
import { createStreamDucking } from './stream-ducking';
import { createStreamVolumes } from './stream-volumes';

registerView('streamViewer', lazyView(() => import('./StreamViewer.svelte')));
registerView('sharePicker', lazyView(() => import('./SharePicker.svelte')));
registerView('miniStream', MiniStreamWindow);

const volumes = createStreamVolumes(
  () => prefs.voice.streams,
  (sid, volume, muted) => backend.streamVolume(sid, volume, muted),
);

const ducking = createStreamDucking((on, strength) => backend.streamDucking(on, strength));

startHooks.push(() =>
  $effect.root(() => {
    $effect(() => {
      const streams = appState.snap?.voice?.streams ?? [];
      untrack(() => volumes.applyStreamVolumes(streams));
    });
    $effect(() => {
      const callId = appState.snap?.voice?.channelId ?? null;
      const choice = { on: prefs.stream.duck !== false, strength: Number(prefs.stream.duckStrength) };
      untrack(() => ducking.follow(callId, choice));
    });
  }),
);

startHooks.push(startCameraHotkey);
