// The people views, registered in the root view's slots, and the services they provide.
import { startHooks } from '../app/root.svelte';
import { lazyView } from '../app/lazy';
import { provideServices, services } from '../app/services';
import { registerView } from '../app/views';
import { backend } from '../bridge/backend';
import { appState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import PeopleHost from './PeopleHost.svelte';
import { messageUser } from './actions';
import { startPeopleListeners } from './people-listeners.svelte';
import { peopleState } from './people-state.svelte';
import { openSavedRoom } from './saved';
import { effectiveFilter, filterTabs, listEntries } from './side-list';

// The start opens a server's channel: the home views are fetched when first shown.
registerView('conversations', lazyView(() => import('./ConversationSideList.svelte')));
registerView('friends', lazyView(() => import('./FriendsPage.svelte')));
registerView('liveNow', lazyView(() => import('./ActiveNow.svelte')));
registerView('callCards', PeopleHost);
registerView('profilePanel', lazyView(() => import('./ProfilePanel.svelte')));
registerView('callStrip', lazyView(() => import('./ConversationCallBar.svelte')));

provideServices({
  openDmWith: (userId) => void messageUser(userId),
  conversationList: (snap) => {
    const tabs = filterTabs(snap);
    const filter = tabs.shown ? effectiveFilter(peopleState.filter, tabs) : 'all';
    return listEntries(snap, filter, false).map((e) => ({ kind: e.kind, id: e.roomId, record: e.record, unread: e.unread }));
  },
  openSavedMessages: () =>
    void openSavedRoom({
      snapshot: () => appState.snap,
      create: () => backend.savedRoom(),
      open: (roomId) => services.openConversation(roomId),
      info: (text, ttl) => showToast('info', text, { ttl }),
      error: (text) => showToast('error', text),
      wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    }),
});

startHooks.push(() => startPeopleListeners());
