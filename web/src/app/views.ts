// Views that other parts of the front-end add to the root view. Until a view is
// registered, the root shows an empty, labelled region where it goes.
import type { Component } from 'svelte';
import type { ViewEntry } from './lazy';

export type ViewName =
  | 'signIn' | 'settings' | 'rail' | 'sideList' | 'serversHome' | 'friends' | 'liveNow' | 'chat'
  | 'profilePanel' | 'joining' | 'stage' | 'voiceChat' | 'sharePicker' | 'members' | 'overview'
  | 'statusLayer' | 'inviteBanners' | 'audioBar' | 'serverSettings' | 'callCards' | 'inbox'
  | 'updatePanel' | 'miniStream' | 'switcher' | 'shortcuts' | 'hosts' | 'streamViewer'
  | 'conversations' | 'callStrip';

// Components of any props: each view reads the stores it needs. A view the start does not show is
// registered as a lazy view, fetched when first shown.
export const views: Partial<Record<ViewName, ViewEntry>> = {};

export function registerView(name: ViewName, view: ViewEntry): void {
  views[name] = view;
}

// Dialog hosts are not one view: each part of the front-end brings its own, and the root mounts them all.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export const dialogHosts: Component<any>[] = [];

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerDialogHost(component: Component<any>): void {
  if (!dialogHosts.includes(component)) dialogHosts.push(component);
}
