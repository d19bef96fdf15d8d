import { describe, expect, it } from 'vitest';
import type { ServerView } from '../../stores/snapshot';
import { sketch } from '../../testing/fixtures/records';
import { profileChanges } from './overview';
import { chosenOption, RULES } from './rules';

describe('profileChanges', () => {
  const shown = { name: 'Guild', topic: 'About' };
  it.each([
    ['nothing changed', { name: ' Guild ', topic: 'About ' }, null],
    ['a new name, trimmed', { name: '  Club ', topic: 'About' }, { name: 'Club', topic: null }],
    ['a blank name is kept, the topic sent', { name: '   ', topic: 'New' }, { name: null, topic: 'New' }],
    ['a cleared description', { name: 'Guild', topic: '  ' }, { name: null, topic: '' }],
  ])('%s', (_n, edited, wanted) => expect(profileChanges(shown, edited)).toEqual(wanted));
});

describe('permission rules', () => {
  const server = (levels: Record<string, number>) => sketch<ServerView>({ id: '!s', name: 'S', levels });
  const [invite, channels] = RULES;
  it.each([
    [invite, {}, 50],
    [invite, { invite: 0 }, 0],
    [invite, { invite: 20 }, 50],
    [channels, {}, 50],
    [channels, { channels: 100 }, 100],
    [channels, { channels: 70 }, 100],
  ])('%#: the option the level matches', (rule, levels, wanted) => expect(chosenOption(server(levels), rule)).toBe(wanted));
});
