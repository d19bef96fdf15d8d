// What runs for the whole page from the start of the people views: the caller's call summaries, which
// follow the call notices, the snapshot's call and the voice session.
import { backend } from '../bridge/backend';
import { appState } from '../stores/state.svelte';
import { CallSummaryTracker } from './call-tracker';

/** Starts the listeners; returns the function that stops them. */
export function startPeopleListeners(now: () => number = Date.now): () => void {
  const tracker = new CallSummaryTracker((roomId, text) => void backend.send(roomId, text).catch(() => {}), now);
  const stopNotices = backend.onNotice((notice) => tracker.onNotice(notice));
  const stopEffects = $effect.root(() => {
    $effect(() => {
      tracker.onCall(appState.snap?.call ?? null);
    });
    $effect(() => {
      tracker.onVoice(appState.snap?.voice ?? null, appState.snap?.me ?? '');
    });
  });
  return () => {
    stopNotices();
    stopEffects();
  };
}
