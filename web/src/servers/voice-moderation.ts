// The voice entries of a member's context menu in a server: mute or unmute for everyone in the user's
// own call, and disconnect or move from any of the server's voice channels.
import { tr } from '../lib/lang.svelte';
import type { MenuEntry } from '../menu/menu';
import type { ChannelView, ServerView, Snapshot } from '../stores/snapshot';
import { canKick, displayName } from './moderation';

export type VoiceModAction = 'mute' | 'unmute' | 'disconnect' | 'move';

export interface VoiceModDeps {
  /** Runs the action with its success toast (null: none), as the other moderation entries do. */
  run: (key: string, action: () => Promise<unknown>, success: string | null) => Promise<boolean>;
  voiceMod: (roomId: string, userId: string, action: VoiceModAction, to?: string | null) => Promise<unknown>;
  /** Shows the member in the channel they were moved to until they are there. */
  markMoving: (userId: string, to: string) => void;
}

const voiceChannelsOf = (snap: Snapshot | null, server: ServerView): ChannelView[] =>
  (snap?.channels?.[server.id] ?? []).filter((c) => c.kind === 'voice');

export function voiceModerationItems(
  snap: Snapshot | null,
  server: ServerView,
  userId: string,
  deps: VoiceModDeps,
): MenuEntry[] {
  if (!canKick(server, userId, snap?.me ?? '')) return [];
  const channels = voiceChannelsOf(snap, server);
  const current = channels.find((c) => (c.voice ?? []).includes(userId));
  if (!current) return [];
  const name = displayName(snap, userId);
  const act = (action: VoiceModAction, success: string | null, to: string | null = null) =>
    deps.run(`voice-${action}`, () => deps.voiceMod(current.id, userId, action, to), success);
  const items: MenuEntry[] = [];
  if (snap?.voice?.channelId === current.id) {
    // The call's own word on a moderator's mute; the channel's `voiceMuted` is the members' own mute.
    const serverMuted = (snap.voice.members ?? []).some((m) => m?.userId === userId && m.serverMuted === true);
    if (serverMuted)
      items.push({ label: tr('Вернуть звук всем', 'Unmute for everyone'), icon: 'mic', run: () => void act('unmute', null) });
    else
      items.push({
        label: tr('Заглушить для всех', 'Mute for everyone'),
        icon: 'micOff',
        run: () => void act('mute', tr(`${name} заглушён(а) для всех`, `${name} is muted for everyone`)),
      });
  }
  items.push({
    label: tr('Отключить из канала', 'Disconnect'),
    icon: 'logout',
    danger: true,
    run: () => void act('disconnect', tr(`${name} отключён(а) от канала`, `${name} was disconnected`)),
  });
  for (const target of channels) {
    if (target.id === current.id) continue;
    items.push({
      label: target.name,
      icon: 'headphones',
      run: () =>
        void act('move', tr(`${name} → «${target.name}»`, `${name} → “${target.name}”`), target.id).then(
          (moved) => moved && deps.markMoving(userId, target.id),
        ),
    });
  }
  return items;
}
