// Structural sharing between two snapshots: whatever is equal to what the page already holds stays the
// very object it holds, so keyed lists and derived values see no change there and skip it. A record of a
// large account is mostly unchanged from one update to the next.

type Entry = Record<string, unknown>;

const isEntry = (value: unknown): value is Entry =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The identity of a list entry, by the key the records carry: rooms, servers, people, messages. */
function entryKey(value: unknown): unknown {
  if (!isEntry(value)) return undefined;
  return value.id ?? value.roomId ?? value.room_id ?? value.userId;
}

/**
 * `next`, with every part equal to the same part of `previous` replaced by that part of `previous`; when
 * the whole is equal, `previous` itself. Neither argument is changed. List entries are matched by their
 * key where they have one (a list may grow or reorder), by position otherwise.
 */
export function keepUnchanged<T>(previous: unknown, next: T): T {
  if (Object.is(previous, next)) return next;
  if (Array.isArray(next)) return Array.isArray(previous) ? (keepList(previous, next) as T) : next;
  if (isEntry(next) && isEntry(previous)) return keepEntry(previous, next) as T;
  return next;
}

function keepEntry(previous: Entry, next: Entry): Entry {
  const kept: Entry = {};
  let same = Object.keys(previous).length === Object.keys(next).length;
  for (const key of Object.keys(next)) {
    const before = previous[key];
    const value = keepUnchanged(before, next[key]);
    if (value !== before || !(key in previous)) same = false;
    kept[key] = value;
  }
  return same ? previous : kept;
}

function keepList(previous: unknown[], next: unknown[]): unknown[] {
  let byKey: Map<unknown, unknown> | null = null;
  const counterpart = (value: unknown, index: number): unknown => {
    const key = entryKey(value);
    if (key === undefined || entryKey(previous[index]) === key) return previous[index];
    byKey ??= new Map(previous.map((entry) => [entryKey(entry), entry]));
    return byKey.get(key);
  };
  let same = previous.length === next.length;
  const kept = next.map((value, index) => {
    const shared = keepUnchanged(counterpart(value, index), value);
    if (shared !== previous[index]) same = false;
    return shared;
  });
  return same ? previous : kept;
}
