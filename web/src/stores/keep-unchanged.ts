// Structural sharing between two snapshots: whatever is equal to what the page already holds stays the
// very object it holds, so keyed lists and derived values see no change there and skip it. A record of a
// large account is mostly unchanged from one update to the next.

type Entry = Record<string, unknown>;

export const isEntry = (value: unknown): value is Entry =>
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

// Both walks allocate nothing until they meet the first difference: most entries are unchanged. A changed
// value whose parts all came out as its own is that value itself, not a copy of it.
function keepEntry(previous: Entry, next: Entry): Entry {
  const keys = Object.keys(next);
  let kept: Entry | null = Object.keys(previous).length === keys.length ? null : {};
  let ownParts = true;
  for (let i = 0; i < keys.length; i++) {
    const key = keys[i];
    const before = previous[key];
    const value = keepUnchanged(before, next[key]);
    if (kept === null && (value !== before || (before === undefined && !(key in previous)))) {
      kept = {};
      for (let j = 0; j < i; j++) kept[keys[j]] = previous[keys[j]];
    }
    if (kept !== null) kept[key] = value;
    ownParts &&= value === next[key];
  }
  if (kept === null) return previous;
  return ownParts ? next : kept;
}

function keepList(previous: unknown[], next: unknown[]): unknown[] {
  let byKey: Map<unknown, unknown> | null = null;
  const counterpart = (value: unknown, index: number): unknown => {
    const key = entryKey(value);
    if (key === undefined || entryKey(previous[index]) === key) return previous[index];
    byKey ??= new Map(previous.map((entry) => [entryKey(entry), entry]));
    return byKey.get(key);
  };
  let kept: unknown[] | null = previous.length === next.length ? null : [];
  let ownParts = true;
  for (let i = 0; i < next.length; i++) {
    const value = keepUnchanged(counterpart(next[i], i), next[i]);
    if (kept === null && value !== previous[i]) kept = previous.slice(0, i);
    if (kept !== null) kept.push(value);
    ownParts &&= value === next[i];
  }
  if (kept === null) return previous;
  return ownParts ? next : kept;
}
