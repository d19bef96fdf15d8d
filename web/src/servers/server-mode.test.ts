import { describe, expect, it } from 'vitest';
import type { ServerView } from '../stores/snapshot';
import { currentMode, MODE_OPTIONS } from './server-mode';

describe('currentMode', () => {
  it.each([
    [{ mode: 'community' }, 'community'],
    [{ mode: 'open', levels: { invite: 50 } }, 'open'],
    [{ levels: { invite: 50 } }, 'closed'],
    [{ levels: { invite: 0 } }, 'open'],
    [{}, 'open'],
    [{ mode: 'weird', levels: { invite: 70 } }, 'closed'],
  ])('%j', (extra, wanted) => expect(currentMode({ id: '!s', name: 'S', ...extra } as ServerView)).toBe(wanted));

  it('offers the three modes in order', () => {
    expect(MODE_OPTIONS.map((m) => [m.id, m.icon])).toEqual([['closed', 'lock'], ['open', 'users'], ['community', 'globe']]);
  });
});
