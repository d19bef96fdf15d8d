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

  it('puts the entries a push gives in part in the place of their own, keeping the others as they were', () => {
    const start = record(['!a', '!b', '!c'], { rev: 1, channels: { '!a': [], '!b': [] } }) as unknown as Snapshot;
    const push = JSON.parse(
      '{"changedParts":{"channels":{"!b":[{"id":"#x"}],"__proto__":[]},"servers":{"1":{"id":"!b","name":"B"}}},"rev":2}',
    );
    const merged = mergeSnapshot(start, push);
    expect(merged.servers).toEqual([{ id: '!a', name: '!a' }, { id: '!b', name: 'B' }, { id: '!c', name: '!c' }]);
    expect(merged.servers[0]).toBe(start.servers[0]);
    expect(merged.channels).toEqual(JSON.parse('{"!a":[],"!b":[{"id":"#x"}],"__proto__":[]}'));
    expect(Object.getPrototypeOf(merged.channels)).toBe(Object.prototype);
    expect(merged.channels['!a']).toBe(start.channels['!a']);
    expect(start.servers[1].name).toBe('!b');
    expect(merged).not.toHaveProperty('changedParts');
    expect(merged.rev).toBe(2);
  });

  it('puts parts given beside a whole value, as a merged push gives them, into that value', () => {
    const start = record(['!a', '!b'], { rev: 1 }) as unknown as Snapshot;
    const push = { ...record(['!c', '!d'], { rev: 3 }), changedParts: { servers: { 0: { id: '!c', name: 'C' } } } };
    expect(mergeSnapshot(start, push as unknown as Snapshot).servers).toEqual([
      { id: '!c', name: 'C' },
      { id: '!d', name: '!d' },
    ]);
  });
});
