// The group dialog's and the group panel's commands.
import { services } from '../app/services';
import { backend } from '../bridge/backend';
import { appState, panelState } from '../stores/state.svelte';
import { showToast } from '../stores/toasts';
import { messageUser, runAction } from './actions';
import { displayText, friendsErrorText } from './friends';

/** Adds each picked user in turn; each failure has its own toast and the next is still tried. */
export async function addToGroup(roomId: string, users: string[]): Promise<void> {
  for (const who of users) await runAction('gadd', () => backend.people.groupAdd(roomId, who));
  await appState.reload().catch(() => {});
}

/** A new conversation: one person without a name opens the direct message, else a group is made. */
export async function startConversation(users: string[], name: string): Promise<boolean> {
  const trimmed = name.trim();
  if (users.length === 1 && !trimmed) {
    await messageUser(users[0]);
    return true;
  }
  const done = await runAction('group', () => backend.people.groupCreate(users, trimmed || null));
  if (!done.ok) return false;
  if (done.value) services.openConversation(done.value);
  return true;
}

export async function renameGroup(roomId: string, name: string, current: string): Promise<void> {
  const next = name.trim();
  if (!next || next === current) return;
  await runAction('gren', () => backend.people.groupRename(roomId, next));
}

export async function setGroupIcon(roomId: string, image: Blob): Promise<void> {
  panelState.busy = 'gicon';
  try {
    await backend.people.spaceAvatar(roomId, { type: image.type || 'image/png', arrayBuffer: () => image.arrayBuffer() });
    await appState.reload();
  } catch (e) {
    showToast('error', friendsErrorText(e), { ttl: 5000, details: displayText(e) });
  } finally {
    panelState.busy = '';
  }
}

/** The picture cut to a centred circle of 512 px, as PNG. */
export async function cropToCircle(file: Blob, size = 512): Promise<Blob> {
  const bitmap = await createImageBitmap(file);
  const side = Math.min(bitmap.width, bitmap.height);
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('no canvas');
  ctx.beginPath();
  ctx.arc(size / 2, size / 2, size / 2, 0, Math.PI * 2);
  ctx.clip();
  ctx.drawImage(bitmap, (bitmap.width - side) / 2, (bitmap.height - side) / 2, side, side, 0, 0, size, size);
  bitmap.close();
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('no image'))), 'image/png'));
}
