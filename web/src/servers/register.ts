// The server views, registered in the root view's slots.
import { registerView } from '../app/views';
import InviteBanners from '../invites/InviteBanners.svelte';
import MembersList from './MembersList.svelte';
import ServerChannelList from './ServerChannelList.svelte';
import ServerDialogs from './ServerDialogs.svelte';
import ServerOverview from './ServerOverview.svelte';
import ServersHome from './ServersHome.svelte';

registerView('serversHome', ServersHome);
registerView('sideList', ServerChannelList);
registerView('overview', ServerOverview);
registerView('members', MembersList);
registerView('dialogs', ServerDialogs);
registerView('inviteBanners', InviteBanners);
