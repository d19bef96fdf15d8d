// The people views' page memory: the confirmation in progress, the group dialog and the side list's
// filter and archive view. The busy key of running actions is the shell's `panelState.busy`.
import type { ChatFilter } from './side-list';

export type PeopleConfirm =
  | { kind: 'unfriend'; userId: string }
  | { kind: 'block'; userId: string }
  | { kind: 'switchCall'; userId: string }
  | { kind: 'switchCall'; roomId: string }
  | { kind: 'leaveGroup'; roomId: string }
  | { kind: 'removeMember'; roomId: string; userId: string };

export const peopleState = $state({
  confirm: null as PeopleConfirm | null,
  /** Open with null for a new conversation, or with the room id of the group to add people to. */
  groupDialog: undefined as string | null | undefined,
  filter: 'all' as ChatFilter,
  archive: false,
});

export function openGroupDialog(roomId: string | null): void {
  peopleState.groupDialog = roomId;
}

export function closeGroupDialog(): void {
  peopleState.groupDialog = undefined;
}
