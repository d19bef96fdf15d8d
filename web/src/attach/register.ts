// The attachment views, registered in the root view's slots, and the upload progress listener.
import { registerView } from '../app/views';
import { startHooks } from '../app/root.svelte';
import { backend } from '../bridge/backend';
import AttachHosts from './AttachHosts.svelte';
import AudioPlayerBar from './AudioPlayerBar.svelte';
import { recordProgress } from './progress.svelte';

registerView('audioBar', AudioPlayerBar);
registerView('hosts', AttachHosts);
startHooks.push(() => backend.onProgress(recordProgress));
