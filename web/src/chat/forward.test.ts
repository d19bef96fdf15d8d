import { afterEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { snapshotOf } from '../testing/fixtures/records';
import { forwardTargets } from './forward';

afterEach(() => setLang('ru'));

describe('forward targets', () => {
  it('label text channels by their server, the rooms outside servers in the page language', () => {
    const snap = snapshotOf({
      servers: [{ id: '!s', name: 'Club' }, { id: 'other', name: ['Другие комнаты', 'Other rooms'] }],
      channels: {
        '!s': [{ id: '!gen', kind: 'text', name: 'general' }, { id: 'voice:!v', kind: 'voice', name: 'Talk' }],
        other: [{ id: '!misc', kind: 'text', name: 'misc' }],
      },
      users: { '@bob:x': { id: '@bob:x', name: 'Bob' } },
      dms: [{ roomId: '!dm', userId: '@bob:x' }],
      groups: [{ roomId: '!g', name: 'Trip' }],
    });
    setLang('en');
    expect(forwardTargets(snap)).toEqual([
      { roomId: '!gen', label: 'Club · #general' },
      { roomId: '!misc', label: 'Other rooms · #misc' },
      { roomId: '!dm', label: 'Bob' },
      { roomId: '!g', label: 'Trip' },
    ]);
  });
});
