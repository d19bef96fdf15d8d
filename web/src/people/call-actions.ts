// Starting, answering, declining and cancelling calls in direct and group rooms, and inviting a
// user into the user's voice channel.
import { backend } from '../bridge/backend';
import { backendExtras } from '../bridge/extras';
import { isCancelled } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import { joinVoiceChannel } from '../voice/ptt';
import { closePopups, directRoomOf, passesGate, runAction, SUCCESS_TTL } from './actions';
import { voiceInviteText } from './calls';
import { displayText, nameOf, roomCall } from './friends';
import { peopleState } from './people-state.svelte';

const voiceKey = (roomId: string) => 'voice:' + roomId;
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** In a voice session that is not this room's. */
const elsewhere = (roomId: string | null) => {
  const voice = appState.snap?.voice;
  return !!voice && (!roomId || voice.channelId !== voiceKey(roomId));
};

function selectCallRoom(roomId: string): void {
  appState.serverId = null;
  appState.dmId = roomId;
  appState.channelId = voiceKey(roomId);
  appState.scene = 'voice';
  appState.joining = { id: voiceKey(roomId) };
}

/** Rings (when nobody waits in the room yet) and joins its voice; failures stay with the join. */
async function ringAndJoin(roomId: string, action: 'ring' | 'answer', video: boolean): Promise<void> {
  const id = voiceKey(roomId);
  try {
    if (action === 'answer') await backend.people.call(roomId, 'answer', { video: false });
    else if (!roomCall(appState.snap, roomId)) await backend.people.call(roomId, 'ring', { video });
    await joinVoiceChannel(id);
    if (appState.joining?.id === id) appState.joining = null;
  } catch (e) {
    if (appState.joining?.id !== id) return;
    appState.joining = isCancelled(e) ? null : { id, error: displayText(e) };
  }
}

/** Turns the camera on once the voice session is there, when it is still off. */
export async function cameraStep(me: string): Promise<void> {
  for (let i = 0; i < 40 && !appState.snap?.voice; i++) await wait(250);
  const voice = appState.snap?.voice;
  if (!voice) return;
  const on = (voice.members ?? []).some((m) => m.userId === me && m.camera === true);
  if (!on) await backendExtras.cameraOn(null).catch(() => {});
}

export async function callUser(userId: string, opts: { video?: boolean; confirmed?: boolean } = {}): Promise<void> {
  closePopups();
  if (!passesGate(userId)) return;
  const existing = (appState.snap?.dms ?? []).find((d) => d.userId === userId && d.roomId)?.roomId ?? null;
  if (!opts.confirmed && elsewhere(existing)) {
    // The confirmed call is placed again without the camera step.
    peopleState.confirm = { kind: 'switchCall', userId };
    return;
  }
  const roomId = await directRoomOf(userId);
  if (!roomId) return;
  const video = opts.video === true;
  selectCallRoom(roomId);
  const me = appState.snap?.me ?? '';
  const joined = ringAndJoin(roomId, 'ring', video);
  if (video) void cameraStep(me);
  await joined;
}

export async function callGroup(roomId: string, confirmed = false): Promise<void> {
  closePopups();
  if (!confirmed && elsewhere(roomId)) {
    peopleState.confirm = { kind: 'switchCall', roomId };
    return;
  }
  selectCallRoom(roomId);
  await ringAndJoin(roomId, 'ring', false);
}

export async function answerCall(roomId: string, video: boolean): Promise<void> {
  selectCallRoom(roomId);
  const me = appState.snap?.me ?? '';
  const joined = ringAndJoin(roomId, 'answer', false);
  if (video) void cameraStep(me);
  await joined;
}

export const declineCall = (roomId: string) =>
  runAction('call', () => backend.people.call(roomId, 'decline', { video: false }));

export async function cancelCall(roomId: string): Promise<void> {
  await backend.people.call(roomId, 'cancel', { video: false }).catch(() => {});
  await backend.leaveVoice().catch(() => {});
}

/** Sends the user a link to the user's voice channel through their direct room. */
export async function inviteToVoice(userId: string, channel: { id: string; name: string }): Promise<void> {
  closePopups();
  const roomId = await directRoomOf(userId);
  if (!roomId) return;
  const name = nameOf(appState.snap, userId);
  try {
    await backend.send(roomId, voiceInviteText(channel.name, channel.id.replace(/^(voice:)+/, '')));
    showToast('ok', tr(`${name} позван(а) в «${channel.name}»`, `${name} invited to “${channel.name}”`), { ttl: SUCCESS_TTL });
  } catch (e) {
    showToast('error', tr('Не отправилось: ', 'Not sent: ') + displayText(e));
  }
}
