// A voice join started from the page. While it runs `appState.joining` names the channel, so the root view
// shows the joining view on the call scenes, and `joinProgress` holds the phases the join reported; a
// failure stays in `appState.joining` with its text until the next join.
import { backend } from '../bridge/backend';
import { errorText, isCancelled } from '../lib/errors';
import { appState } from '../stores/state.svelte';
import { joinVoiceChannel } from './ptt';
import { addPhase, type PhaseSeen } from './voice-join';

export const joinProgress: { phases: PhaseSeen[] } = $state({ phases: [] });

export async function runVoiceJoin(channelId: string): Promise<void> {
  appState.joining = { id: channelId };
  joinProgress.phases = [];
  const stop = backend.onVoicePhase((payload) => {
    if (appState.joining?.id === channelId) joinProgress.phases = addPhase(joinProgress.phases, channelId, payload);
  });
  try {
    await joinVoiceChannel(channelId);
    if (appState.joining?.id === channelId) appState.joining = null;
  } catch (e) {
    if (appState.joining?.id === channelId) appState.joining = isCancelled(e) ? null : { id: channelId, error: errorText(e) };
    throw e;
  } finally {
    stop();
  }
}
