import { describe, expect, it } from 'vitest';
import type { Snapshot } from '../stores/snapshot';
import { openSavedRoom, type SavedDeps } from './saved';
import { snapshotOf } from '../testing/fixtures/records';

function deps(groupsAfter: number | null, create: () => Promise<string> = async () => '!notes') {
  const log: string[] = [];
  let checks = 0;
  let snap = snapshotOf({ me: '@me:x', users: {}, servers: [], channels: {}, dms: [], groups: [], voice: null });
  const d: SavedDeps = {
    snapshot: () => snap,
    create: async () => {
      log.push('create');
      return create();
    },
    open: (id) => log.push('open ' + id),
    info: (t) => log.push('info ' + t),
    error: (t) => log.push('error ' + t),
    wait: async () => {
      checks++;
      if (groupsAfter !== null && checks >= groupsAfter) snap = snapshotOf({ ...snap, groups: [{ roomId: '!notes', saved: true }] });
    },
  };
  return { d, log, checks: () => checks, setSnap: (s: Snapshot) => (snap = s) };
}

describe('the notes room', () => {
  it('opens the one that exists without creating', async () => {
    const { d, log, setSnap } = deps(null);
    setSnap(snapshotOf({ me: '@me:x', users: {}, servers: [], channels: {}, dms: [], groups: [{ roomId: '!s', saved: true }], voice: null }));
    await openSavedRoom(d);
    expect(log).toEqual(['open !s']);
  });

  it('creates it and opens it once it shows', async () => {
    const { d, log } = deps(3);
    await openSavedRoom(d);
    expect(log).toEqual(['info Создаём «Избранное»…', 'create', 'open !notes']);
  });

  it('gives up after 40 checks', async () => {
    const { d, log, checks } = deps(null);
    await openSavedRoom(d);
    expect(checks()).toBe(40);
    expect(log.at(-1)).toBe('error «Избранное» пока не открылось — нет связи с сервером. Попробуйте ещё раз.');
  });

  it('tells a failed creation', async () => {
    const { d, log } = deps(null, async () => {
      throw 'create saved: M_FORBIDDEN';
    });
    await openSavedRoom(d);
    expect(log.at(-1)).toBe('error Не удалось открыть «Избранное»: create saved: M_FORBIDDEN');
  });
});
