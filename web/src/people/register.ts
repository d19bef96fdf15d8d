// The people views, registered in the root view's slots, and the services they provide.
import { startHooks } from '../app/root.svelte';
import { provideServices, services } from '../app/services';
import { registerView } from '../app/views';
import { backend } from '../bridge/backend';
import { appState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import ActiveNow from './ActiveNow.svelte';
import ConversationCallBar from './ConversationCallBar.svelte';
import ConversationSideList from './ConversationSideList.svelte';
import FriendsPage from './FriendsPage.svelte';
import PeopleHost from './PeopleHost.svelte';
import ProfilePanel from './ProfilePanel.svelte';
import { messageUser } from './actions';
import { userStatus } from './friends';
import { startPeopleListeners } from './people-listeners.svelte';
import { peopleState } from './people-state.svelte';
import { openSavedRoom } from './saved';
import { effectiveFilter, filterTabs, listEntries } from './side-list';

registerView('conversations', ConversationSideList);
registerView('friends', FriendsPage);
registerView('liveNow', ActiveNow);
registerView('callCards', PeopleHost);
registerView('profilePanel', ProfilePanel);
registerView('callStrip', ConversationCallBar);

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
  userStatus: (userId) => userStatus(appState.snap, userId, Date.now(), appState.serverId),
});

startHooks.push(() => startPeopleListeners());
