// Local storage that never throws: a failed read gives the fallback, a failed write is dropped.

/** Every key the front-end keeps, so that no two views use the same one. */
export const STORAGE_KEYS = [
  'brelk.prefs', 'brelk.voice', 'brelk.bannersHidden', 'brelk.members', 'brelk.dmProfile', 'brelk.folded',
  'brelk.pendingJoin', 'brelk.serverOrder', 'brelk.sideWidth', 'brelk.lastVersion',
  'brelk.inboxSeen',
  'brelk.drafts', 'brelk.archivedAt', 'brelk.pin', 'brelk.saved', 'brelk.deviceSince',
  'brelk.emojiRecent', 'brelk.compressPhotos', 'brelk.noteCam', 'brelk.recMode', 'brelk.recHintSeen', 'brelk.pick',
  'brelk.voiceRate', 'brelk.heard', 'brelk.previewHosts', 'brelk.stickers', 'brelk.pendingStickers',
  'brelk.firstSteps', 'brelk.fullCams', 'brelk.fullCamsHidden', 'brelk.pip', 'brelk.shareTab', 'brelk.inviteLinks',
  'brelk.pendingInvite',
] as const;
function store(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readLocal(key: string, fallback: string | null = null): string | null {
  try {
    const value = store()?.getItem(key);
    return value ?? fallback;
  } catch {
    return fallback;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    store()?.setItem(key, value);
  } catch {
    // Full or disabled storage: the value lives only in memory.
  }
}

export function removeLocal(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    // ignored, as for writes
  }
}

export function readJson<T>(key: string, fallback: T): T {
  const text = readLocal(key);
  if (text === null) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

/** The strings of a stored JSON list; anything else reads as an empty list. */
export function readStringList(key: string): string[] {
  const value = readJson<unknown>(key, []);
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === 'string') : [];
}
