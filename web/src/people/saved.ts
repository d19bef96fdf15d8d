// Opening the account's notes room ("Saved Messages"), creating it on the first use.
import { tr } from '../lib/lang.svelte';
import type { Snapshot } from '../stores/snapshot';
import { displayText } from './friends';

export const SAVED_CHECKS = 40;
export const SAVED_CHECK_MS = 150;
export const CREATING_TTL = 2500;

export interface SavedDeps {
  snapshot(): Snapshot | null;
  create(): Promise<string>;
  open(roomId: string): void;
  info(text: string, ttl: number): void;
  error(text: string): void;
  wait(ms: number): Promise<void>;
}

export const savedRoomOf = (snap: Snapshot | null): string | null =>
  (snap?.groups ?? []).find((g) => g.saved === true)?.roomId ?? null;

/** Opens the notes room; creates it and waits for it to show in the snapshot when there is none. */
export async function openSavedRoom(deps: SavedDeps): Promise<void> {
  const have = savedRoomOf(deps.snapshot());
  if (have) {
    deps.open(have);
    return;
  }
  deps.info(tr('Создаём «Избранное»…', 'Creating Saved Messages…'), CREATING_TTL);
  let roomId: string;
  try {
    roomId = await deps.create();
  } catch (e) {
    deps.error(tr('Не удалось открыть «Избранное»: ', 'Couldn’t open Saved Messages: ') + displayText(e));
    return;
  }
  for (let i = 0; i < SAVED_CHECKS; i++) {
    if ((deps.snapshot()?.groups ?? []).some((g) => g.roomId === roomId)) {
      deps.open(roomId);
      return;
    }
    await deps.wait(SAVED_CHECK_MS);
  }
  deps.error(
    tr(
      '«Избранное» пока не открылось — нет связи с сервером. Попробуйте ещё раз.',
      'Saved Messages didn’t open yet — no connection to the server. Try again.',
    ),
  );
}
