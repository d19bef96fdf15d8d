// Operations of other parts of the front-end that the shell views call. Each has a
// sound default built from the snapshot and the stores; the part that owns it
// replaces it through `provideServices` when it is mounted.
import { requestJump } from '../chat/jump-request.svelte';
import { backend } from '../bridge/backend';
import { openRoom, openServer } from '../stores/navigation';
import type { DmView, GroupView, Snapshot } from '../stores/snapshot';
import { appState, panelState, viewState } from '../stores/state.svelte';
import type { MenuItem } from '../menu/menu';
import { keyLabel } from '../voice/ptt';
import { runVoiceJoin } from '../voice/join-flow.svelte';
import { prefs } from '../prefs/store.svelte';
import { channelFull, channelLimit, fullText, myLevel } from '../servers/voice-meta';
import { showToast } from '../stores/toasts';
import { VOICE_BLOCK_TOAST_KEY, VOICE_BLOCK_TOAST_MS, voiceBlockText } from '../servers/timeout-texts';
import { serverOfRoom } from '../servers/moderation';
import { userStatus } from '../people/friends';
import { secretEntrySummary } from '../secrets/secret-entry';

export interface ConversationEntry {
  kind: 'dm' | 'group';
  id: string;
  record: DmView | GroupView;
  unread: boolean;
}

export interface Services {
  conversationList(snap: Snapshot): ConversationEntry[];
  openConversation(roomId: string): void;
  openDmWith(userId: string): void;
  openFriends(): void;
  openSavedMessages(): void;
  openMessage(roomId: string, eventId: string): void;
  openTextChannel(channelId: string): void;
  openVoiceChannel(channelId: string): void;
  secretEntrySummary(text: string): string | null;
  userStatus(userId: string): { text: string } | null;
  keyLabel(name: string): string;
  serverMenuItems(serverId: string): MenuItem[];
  animatedAvatarUrl(mediaId: string): Promise<string | null>;
  toggleInbox(): void;
  inboxOpen(): boolean;
  inboxBadge(snap: Snapshot): number;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** DMs and groups, archived ones left out, favourites first in their order, then newest first. */
export function defaultConversationList(snap: Snapshot): ConversationEntry[] {
  const archived = new Set(snap.archived ?? []);
  const favs = snap.favs ?? [];
  const list: ConversationEntry[] = [];
  for (const d of snap.dms ?? []) {
    if (!d.roomId || archived.has(d.roomId)) continue;
    list.push({ kind: 'dm', id: d.roomId, record: d, unread: num(d.unread) > 0 });
  }
  for (const g of snap.groups ?? []) {
    if (!g.roomId || archived.has(g.roomId)) continue;
    list.push({ kind: 'group', id: g.roomId, record: g, unread: num(g.unread) > 0 });
  }
  const favAt = (id: string) => {
    const i = favs.indexOf(id);
    return i < 0 ? Infinity : i;
  };
  return list
    .map((e, i) => ({ e, i }))
    .sort((a, b) => {
      const fa = favAt(a.e.id);
      const fb = favAt(b.e.id);
      if (fa !== fb) return fa < fb ? -1 : 1;
      const ta = num(a.e.record.ts);
      const tb = num(b.e.record.ts);
      return tb - ta || a.i - b.i;
    })
    .map((x) => x.e);
}

function openConversation(roomId: string): void {
  appState.serverId = null;
  appState.dmId = roomId;
  appState.scene = 'dm';
  backend.history(roomId).catch(() => {});
}

function openTextChannel(channelId: string): void {
  appState.channelId = channelId;
  appState.chatOpen = true;
  panelState.voiceChatView = null;
  viewState.overview = false;
  appState.scene = 'channels';
}

const defaults: Services = {
  conversationList: defaultConversationList,
  openConversation,
  openDmWith: (userId) => {
    const dm = (appState.snap?.dms ?? []).find((d) => d.userId === userId && d.roomId);
    if (dm?.roomId) openConversation(dm.roomId);
    else backend.people.dmOpen(userId).then((roomId) => roomId && openConversation(roomId), () => {});
  },
  openFriends: () => {
    appState.serverId = null;
    appState.scene = 'friends';
  },
  openSavedMessages: () => {
    const saved = (appState.snap?.groups ?? []).find((g) => g.saved === true);
    if (saved) openConversation(saved.roomId);
    else backend.savedRoom().then((roomId) => roomId && openConversation(roomId), () => {});
  },
  openMessage: (roomId, eventId) => {
    requestJump(roomId, eventId);
    openRoom(roomId);
  },
  openTextChannel,
  openVoiceChannel: (channelId) => {
    if (appState.snap?.voice?.channelId === channelId) {
      appState.scene = 'voice';
      return;
    }
    const blocked = voiceBlockText(serverOfRoom(appState.snap, channelId), appState.snap?.me ?? '');
    if (blocked) {
      showToast('info', blocked, { ttl: VOICE_BLOCK_TOAST_MS, key: VOICE_BLOCK_TOAST_KEY });
      return;
    }
    const full = fullChannel(appState.snap, channelId);
    if (full) showToast('warn', fullText(full.count, full.limit), { ttl: 5000 });
    else if (prefs.voice.prejoin) appState.prejoin = { id: channelId };
    else {
      // The joining view shows the progress, and a failure, on the call scene.
      appState.scene = 'voice';
      runVoiceJoin(channelId).catch(() => {});
    }
  },
  secretEntrySummary,
  userStatus: (userId) => userStatus(appState.snap, userId, Date.now(), appState.serverId),
  keyLabel,
  serverMenuItems: () => [],
  animatedAvatarUrl: async () => null,
  toggleInbox: () => {},
  inboxOpen: () => false,
  inboxBadge: () => 0,
};

export const services: Services = { ...defaults };

export function provideServices(parts: Partial<Services>): void {
  Object.assign(services, parts);
}

/** For tests: back to the defaults. */
export function resetServices(): void {
  Object.assign(services, defaults);
}

export { openServer };

/** A voice channel the user may not join now because it is at its limit: its count and limit. */
function fullChannel(snap: Snapshot | null, channelId: string): { count: number; limit: number } | null {
  for (const [serverId, list] of Object.entries(snap?.channels ?? {})) {
    const channel = list.find((c) => c.id === channelId);
    if (!channel) continue;
    const count = Array.isArray(channel.voice) ? channel.voice.length : 0;
    const limit = channelLimit(channel);
    const server = snap?.servers?.find((s) => s.id === serverId);
    return channelFull(count, limit, myLevel(server)) ? { count, limit } : null;
  }
  return null;
}
