import { describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import type { ServerView } from '../stores/snapshot';
import { canSetLimit, channelFull, fullText, limitToSend, metaErrorText, statusToSend } from './voice-meta';
import { sketch } from '../testing/fixtures/records';

setLang('en');

describe('voice channel status and limit', () => {
  it.each([
    ['5', 5],
    ['4.6', 5],
    ['150', 99],
    ['-3', 0],
    ['', 0],
    ['many', 0],
    [7, 7],
    [null, 0],
  ])('sends the limit %s as %s', (entered, sent) => {
    expect(limitToSend(entered)).toBe(sent);
  });

  it('trims the status', () => {
    expect(statusToSend('  ranked games ')).toBe('ranked games');
  });

  it('lets the channels level set limits, 50 when the server says nothing', () => {
    expect(canSetLimit(sketch<ServerView>({ id: 's', name: 'S', myLevel: 50 }))).toBe(true);
    expect(canSetLimit(sketch<ServerView>({ id: 's', name: 'S', myLevel: 10 }))).toBe(false);
    expect(canSetLimit(sketch<ServerView>({ id: 's', name: 'S', myLevel: 10, levels: { channels: 0 } }))).toBe(true);
    expect(canSetLimit(null)).toBe(false);
  });

  it('holds a join back only at the limit and below level 50', () => {
    expect(channelFull(3, 3, 0)).toBe(true);
    expect(channelFull(2, 3, 0)).toBe(false);
    expect(channelFull(3, 3, 50)).toBe(false);
    expect(channelFull(9, 0, 0)).toBe(false);
    expect(fullText(3, 3)).toBe('The channel is full: 3/3. Try later or another channel.');
  });

  it('names a refusal by moderators and cuts other errors at 160 characters', () => {
    expect(metaErrorText('M_FORBIDDEN: no')).toBe('Only moderators can change this in this channel.');
    expect(metaErrorText('x'.repeat(300))).toBe(`Failed: ${'x'.repeat(160)}`);
  });
});
