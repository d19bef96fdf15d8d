// The moderation views that are open, and the one way the page runs a moderation action: a busy mark,
// a short success toast and a longer one in the people wording on failure.
import { errorText } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { peopleErrorText } from '../lib/people-errors';
import { appState, panelState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import type { AuditEntry } from './audit';
import type { PeopleAction } from './moderation';

export type SettingsTab = 'overview' | 'members' | 'invites' | 'roles' | 'permissions' | 'audit' | 'assets' | 'sounds';

export interface MemberTarget {
  serverId: string;
  userId: string;
}

export const moderationState = $state({
  people: null as (MemberTarget & { action: PeopleAction }) | null,
  timeout: null as MemberTarget | null,
  settings: null as { serverId: string; tab: SettingsTab | null } | null,
  /** The audit log loaded since the settings opened; null entries while it loads. */
  audit: null as { serverId: string; entries: AuditEntry[] | null } | null,
});

/** Reloads the snapshot after a change that succeeded; a failed reload keeps the page's copy until the
 * change's own update arrives, and never turns the change into a failure. */
export const reloadAfterChange = (): Promise<void> => appState.reload().catch(() => {});

/** Runs a server change and reloads; a failure is a toast "Не получилось: …". True when it went through. */
export async function changeAndReload(step: () => Promise<void>): Promise<boolean> {
  try {
    await step();
  } catch (e) {
    showToast('error', tr('Не получилось: ', 'Failed: ') + errorText(e));
    return false;
  }
  await reloadAfterChange();
  return true;
}

export const ACTION_OK_MS = 2500;
export const ACTION_ERROR_MS = 6000;

export const openPeopleDialog = (action: PeopleAction, target: MemberTarget) => (moderationState.people = { action, ...target });
export const openTimeoutDialog = (target: MemberTarget) => (moderationState.timeout = target);
export function openServerSettings(serverId: string, tab: SettingsTab | null = null): void {
  moderationState.settings = { serverId, tab };
  moderationState.audit = null;
}
export function closeServerSettings(): void {
  moderationState.settings = null;
  moderationState.audit = null;
}

export interface ActionOptions {
  /** Reload the snapshot after success (the command's own update may come later). */
  reload?: boolean;
}

/** Runs one moderation action; true when it succeeded. A null `success` shows no toast on success. */
export async function runModeration(
  key: string,
  action: () => Promise<unknown>,
  success: string | null,
  opts: ActionOptions = {},
): Promise<boolean> {
  panelState.busy = key;
  try {
    await action();
    if (success !== null) showToast('ok', success, { ttl: ACTION_OK_MS });
    if (opts.reload) await reloadAfterChange();
    return true;
  } catch (e) {
    showToast('error', peopleErrorText(e), { ttl: ACTION_ERROR_MS, details: errorText(e) });
    return false;
  } finally {
    if (panelState.busy === key) panelState.busy = '';
  }
}
