// Local storage that never throws: a failed read gives the fallback, a failed write is dropped.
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
