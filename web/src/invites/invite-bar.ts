// What the pending-invitation bar says about the invitation it offers.
import { tr } from '../lib/lang.svelte';
import type { PendingInvite } from '../stores/snapshot';

export const barIcon = (invite: PendingInvite): string => (invite.is_space ? 'users' : invite.is_direct ? 'user' : 'hash');

/** Who invites: the inviter's name, else the local part of their id, else someone. */
export function inviterName(invite: PendingInvite): string {
  if (invite.inviter_name) return invite.inviter_name;
  const local = invite.inviter?.replace(/^@/, '').split(':')[0];
  return local || tr('Кто-то', 'Someone');
}

/** The bar's line; `count` is the number of invitations waiting, `error` the last failure's text. */
export function barText(invite: PendingInvite, count: number, error = ''): string {
  const who = inviterName(invite);
  let text = invite.is_space
    ? tr(`${who} приглашает вас на сервер «${invite.name}»`, `${who} invited you to the server “${invite.name}”`)
    : invite.is_direct
      ? tr(`${who} хочет написать вам в личку`, `${who} wants to message you directly`)
      : tr(`${who} приглашает вас в «${invite.name}»`, `${who} invited you to “${invite.name}”`);
  if (count > 1) text += tr(` · ещё ${count - 1}`, ` · ${count - 1} more`);
  if (error) text += ' · ' + error;
  return text;
}

/** The invitations the bar may offer, the first being shown. */
export const offeredInvites = (invites: readonly PendingInvite[] | undefined, dismissed: ReadonlySet<string>): PendingInvite[] =>
  (invites ?? []).filter((i) => !dismissed.has(i.room_id));
