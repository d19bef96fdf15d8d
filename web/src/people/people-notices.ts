// What the notices of friends and calls do on the page beyond their toasts (the toasts are the notice
// handler's, ../notify/notices.ts).
import { services } from '../app/services';
import { appState, panelState } from '../stores/state.svelte';
import { callUser } from './call-actions';

export interface PeopleNoticeActions {
  /** The friends page on its "pending" tab. */
  openRequests(): void;
  /** Calls the partner of the direct room. */
  callBack(roomId: string): void;
}

export const peopleNoticeActions: PeopleNoticeActions = {
  openRequests: () => {
    panelState.friendsTab = 'pending';
    services.openFriends();
  },
  callBack: (roomId) => {
    const partner = (appState.snap?.dms ?? []).find((d) => d.roomId === roomId)?.userId;
    if (partner) void callUser(partner);
  },
};
