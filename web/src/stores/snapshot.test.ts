import { describe, expect, it } from 'vitest';
import { mergeSnapshot, type Snapshot } from './snapshot';

// A whole record as the back end's update pump publishes it after coalescing a burst of changes.
function record(servers: string[], extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    me: '@me:x',
    users: { '@me:x': { id: '@me:x', name: 'me', hue: 3, presence: 'online' } },
    servers: servers.map((id) => ({ id, name: id })),
    channels: Object.fromEntries(servers.map((id) => [id, []])),
    messages: {},
    dms: [],
    voice: null,
    typing: {},
    selfMuted: false,
    selfDeafened: false,
    conn: { state: 'online', retryInMs: 0, attempt: 0, detail: '', softLogout: false },
    newDevices: [],
    recovery: 'enabled',
    dnd: false,
    status: 'online',
    pins: {},
    favs: [],
    archived: [],
    unreadFrom: {},
    invites: [],
    groups: [],
    friends: { friends: [], incoming: [], outgoing: [] },
    call: null,
    presenceKnown: false,
    notify: { rules: {}, default: 'all' },
    ...extra,
  };
}

describe('mergeSnapshot', () => {
  it('takes every key of a whole record that arrives after a burst', () => {
    const start = mergeSnapshot(record(['!a']) as unknown as Snapshot, {});
    const merged = mergeSnapshot(start, record(['!a', '!b'], { dnd: true }));
    expect(merged.servers.map((s) => s.id)).toEqual(['!a', '!b']);
    expect(merged.channels).toEqual({ '!a': [], '!b': [] });
    expect(merged.dnd).toBe(true);
  });

  it('keeps the keys a payload lacks, such as a cleared history or an earlier partial key', () => {
    const start = record(['!a'], { cleared: { '!a': 99 } }) as unknown as Snapshot;
    const merged = mergeSnapshot(mergeSnapshot(start, record(['!a'])), { dnd: true });
    expect(merged.cleared).toEqual({ '!a': 99 });
    expect(merged.dnd).toBe(true);
    expect(merged.notify).toEqual({ rules: {}, default: 'all' });
  });

  it('lets whichever record arrives last win, and never changes the copy it was given', () => {
    const start = record(['!a']) as unknown as Snapshot;
    const later = record(['!b'], { conn: { state: 'offline', retryInMs: 2000, attempt: 1, detail: 'x', softLogout: false } });
    const earlier = record(['!a']);
    const merged = mergeSnapshot(mergeSnapshot(start, later), earlier);
    expect(merged.servers.map((s) => s.id)).toEqual(['!a']);
    expect(merged.conn?.state).toBe('online');
    expect(start.servers.map((s) => s.id)).toEqual(['!a']);
    expect(merged).not.toBe(start);
  });

  it('drops a whole record built before the copy it would replace, whatever the order of arrival', () => {
    const start = record(['!a'], { rev: 5 }) as unknown as Snapshot;
    expect(mergeSnapshot(start, record(['!b'], { rev: 4 }))).toBe(start);
    expect(mergeSnapshot(start, record(['!b'], { rev: 5 }))).toBe(start);
    expect(mergeSnapshot(start, record(['!b'], { rev: 6 })).servers.map((s) => s.id)).toEqual(['!b']);
    expect(mergeSnapshot(start, { dnd: true }).dnd).toBe(true);
  });
});
