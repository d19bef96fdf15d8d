// What runs for the whole page from the start of the people views: the notice toasts and the
// caller's call summaries, which follow the snapshot's call and voice session.
import { services } from '../app/services';
import { backend } from '../bridge/backend';
import { readNotice } from '../notify/notices';
import { prefs } from '../prefs/store.svelte';
import { dndActive, playCue } from '../stores/cues';
import { appState, panelState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import { callUser } from './call-actions';
import { CallSummaryTracker, type OutgoingCallView } from './call-tracker';
import { handlePeopleNotice } from './people-notices';

/** Starts the listeners; returns the function that stops them. */
export function startPeopleListeners(now: () => number = Date.now): () => void {
  const tracker = new CallSummaryTracker((roomId, text) => void backend.send(roomId, text).catch(() => {}), now);
  const stopNotices = backend.onNotice((payload) => {
    const notice = readNotice(payload);
    if (!notice) return;
    tracker.onNotice(notice.code, typeof notice.args.room === 'string' ? notice.args.room : '');
    handlePeopleNotice(notice.code, notice.args, {
      toast: (kind, text, opts) => showToast(kind, text, { ttl: opts.ttl, key: opts.key, actions: opts.action ? [opts.action] : [] }),
      mentionSound: () => playCue('mention', prefs.notify.soundMessage === false, { dnd: dndActive() }),
      openRequests: () => {
        panelState.friendsTab = 'pending';
        services.openFriends();
      },
      callBack: (roomId) => {
        const partner = (appState.snap?.dms ?? []).find((d) => d.roomId === roomId)?.userId;
        if (partner) void callUser(partner);
      },
    });
  });
  const stopEffects = $effect.root(() => {
    $effect(() => {
      tracker.onCall((appState.snap?.call ?? null) as OutgoingCallView | null);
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
