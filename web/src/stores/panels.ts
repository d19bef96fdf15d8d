import { panelState, viewState } from './state.svelte';
import { writeLocal } from './storage';

export function setMembersPanel(on: boolean): void {
  panelState.members = on;
  writeLocal('brelk.members', on ? '1' : '0');
}

export function setProfilePanel(on: boolean): void {
  viewState.profile = on;
  writeLocal('brelk.dmProfile', on ? '1' : '0');
}

export function setFolded(section: string, folded: boolean): void {
  viewState.folded = { ...viewState.folded, [section]: folded };
  writeLocal('brelk.folded', JSON.stringify(viewState.folded));
}
