// The server views, registered in the root view's slots.
import { lazyView } from '../app/lazy';
import { registerDialogHost, registerView } from '../app/views';
import InviteBanners from '../invites/InviteBanners.svelte';
import { appState } from '../stores/state.svelte';
import { provideServices, services } from '../app/services';
import MembersList from './MembersList.svelte';
import ModerationHost from './ModerationHost.svelte';
import ServerChannelList from './ServerChannelList.svelte';
import ManageDialogs from './ManageDialogs.svelte';
import ServerDialogs from './ServerDialogs.svelte';
import { serverInviteItems, serverLeaveItems, serverSettingsItems } from './server-menu';

// The overview and the servers' home page are not what the start shows: fetched when first shown.
registerView('serversHome', lazyView(() => import('./ServersHome.svelte')));
registerView('sideList', ServerChannelList);
registerView('overview', lazyView(() => import('./ServerOverview.svelte')));
registerView('members', MembersList);
registerDialogHost(ServerDialogs);
registerDialogHost(ManageDialogs);
registerView('inviteBanners', InviteBanners);
registerView('serverSettings', ModerationHost);

// The invite, settings and leave entries join whatever the server's menu already offers.
const otherServerItems = services.serverMenuItems;
const openInvite = (serverId: string) => (appState.dialog = { kind: 'invite', serverId });
provideServices({
  serverMenuItems: (serverId) => [
    ...serverInviteItems(appState.snap, serverId, openInvite),
    ...otherServerItems(serverId),
    ...serverSettingsItems(appState.snap, serverId),
    ...serverLeaveItems(appState.snap, serverId, (id) => (appState.dialog = { kind: 'leave', serverId: id })),
  ],
});
