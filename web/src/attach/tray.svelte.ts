// The composers' attachment trays, one per room, kept while the page lives: a tray left with files
// in it is the room's unsent draft. Adding checks the server's limit; sending goes file by file.
import { backend } from '../bridge/backend';
import { currentLang, tr } from '../lib/lang.svelte';
import { inShell } from '../shell';
import { readLocal } from '../stores/storage';
import { showToast } from '../stores/toasts';
import { compressPhoto } from './compress';
import { compressionOn, isImageType, planAdd, sendBatch, TOO_BIG_TOAST_MS, tooBigText, TRAY_FULL_TOAST_MS, type TrayItem } from './tray';

export const trays = $state<Record<string, TrayItem<File>[]>>({});
let nextId = 1;
let knownLimit = 0;

export const trayOf = (roomId: string): TrayItem<File>[] => trays[roomId] ?? [];

async function uploadLimit(): Promise<number> {
  if (knownLimit) return knownLimit;
  try {
    knownLimit = await backend.uploadLimit();
  } catch {
    knownLimit = 0;
  }
  return knownLimit;
}

/** Adds picked, pasted or dropped files to the room's tray. */
export async function addFiles(roomId: string, files: readonly File[]): Promise<void> {
  if (files.length === 0) return;
  if (!inShell()) {
    showToast('info', tr('Файлы — в приложении Brelk для компьютера', 'Files are available in the desktop app'));
    return;
  }
  const limit = await uploadLimit();
  const plan = planAdd(files, trayOf(roomId).length, limit);
  for (const file of plan.tooBig) showToast('error', tooBigText(file, limit, currentLang()), { ttl: TOO_BIG_TOAST_MS });
  const added = plan.accepted.map((file) => ({
    id: nextId++,
    file,
    preview: isImageType(file.type) && typeof URL.createObjectURL === 'function' ? URL.createObjectURL(file) : '',
    spoiler: false,
  }));
  trays[roomId] = [...trayOf(roomId), ...added];
  if (plan.full) showToast('info', tr('За раз — до 10 файлов', 'Up to 10 files at a time'), { ttl: TRAY_FULL_TOAST_MS });
}

export function removeItem(roomId: string, id: number): void {
  const gone = trayOf(roomId).find((i) => i.id === id);
  if (gone?.preview) URL.revokeObjectURL(gone.preview);
  trays[roomId] = trayOf(roomId).filter((i) => i.id !== id);
}

export function toggleSpoiler(roomId: string, id: number): void {
  trays[roomId] = trayOf(roomId).map((i) => (i.id === id ? { ...i, spoiler: !i.spoiler } : i));
}

/**
 * Sends the room's tray, then the text without the reply (the first file carries it). On a failure the
 * failed file and those after it stay in the tray and the text is answered back for the field.
 */
export async function sendTray(
  roomId: string,
  text: string,
  replyTo: string | null,
  sendText: (text: string) => Promise<unknown>,
): Promise<{ ok: boolean; text: string; error: unknown }> {
  const items = trayOf(roomId);
  trays[roomId] = [];
  const result = await sendBatch(
    items,
    { compress: compressionOn(readLocal('brelk.compressPhotos')), replyTo },
    {
      compress: compressPhoto,
      rename: (file, name) => new File([file], name, { type: file.type, lastModified: file.lastModified }),
      sendFile: (file, extra, reply) => backend.sendFile(roomId, file, extra, { replyTo: reply }),
    },
  );
  for (const item of items.slice(0, result.sent)) if (item.preview) URL.revokeObjectURL(item.preview);
  if (result.left.length) {
    trays[roomId] = [...result.left, ...trayOf(roomId)];
    return { ok: false, text, error: result.error };
  }
  if (text) await sendText(text);
  return { ok: true, text: '', error: null };
}
