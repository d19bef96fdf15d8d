// Views that other parts of the front-end add to the root view. Until a view is
// registered, the root shows an empty, labelled region where it goes.
import type { Component } from 'svelte';

export type ViewName =
  | 'signIn' | 'settings' | 'rail' | 'sideList' | 'serversHome' | 'friends' | 'liveNow' | 'chat'
  | 'profilePanel' | 'joining' | 'stage' | 'voiceChat' | 'sharePicker' | 'members' | 'overview'
  | 'statusLayer' | 'inviteBanners' | 'audioBar' | 'serverSettings' | 'callCards' | 'inbox'
  | 'updatePanel' | 'miniStream' | 'switcher' | 'shortcuts' | 'hosts' | 'streamViewer'
  | 'conversations' | 'callStrip';

// Components of any props: each view reads the stores it needs.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export const views: Partial<Record<ViewName, Component<any>>> = {};

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerView(name: ViewName, component: Component<any>): void {
  views[name] = component;
}

// Dialog hosts are not one view: each part of the front-end brings its own, and the root mounts them all.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export const dialogHosts: Component<any>[] = [];

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerDialogHost(component: Component<any>): void {
  if (!dialogHosts.includes(component)) dialogHosts.push(component);
}
