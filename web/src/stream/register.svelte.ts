// The stream views in the root view's slots, the per-stream volumes applied from every snapshot and the
// camera hotkey, started once by the root view.
import { untrack } from 'svelte';
import { startHooks } from '../app/root.svelte';
import { registerView } from '../app/views';
import { backend } from '../bridge/backend';
import { prefs } from '../prefs/store.svelte';
import { appState } from '../stores/state.svelte';
import { startCameraHotkey } from '../voice/camera-hotkey';
import MiniStreamWindow from './MiniStreamWindow.svelte';
import SharePicker from './SharePicker.svelte';
import { createStreamVolumes } from './stream-volumes';
import StreamViewer from './StreamViewer.svelte';

registerView('streamViewer', StreamViewer);
registerView('sharePicker', SharePicker);
registerView('miniStream', MiniStreamWindow);

const volumes = createStreamVolumes(
  () => prefs.voice.streams,
  (sid, volume, muted) => backend.streamVolume(sid, volume, muted),
);

startHooks.push(() =>
  $effect.root(() => {
    $effect(() => {
      const streams = appState.snap?.voice?.streams ?? [];
      untrack(() => volumes.applyStreamVolumes(streams));
    });
  }),
);

startHooks.push(startCameraHotkey);
