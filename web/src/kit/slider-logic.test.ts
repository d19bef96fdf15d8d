import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fillPercent, SliderFeed } from './slider-logic';

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

describe('slider feed', () => {
  it('a continuous drag calls about every 100 ms and once more with the final value', () => {
    const sent: Array<[number, number]> = [];
    const feed = new SliderFeed((v) => sent.push([Date.now(), v]));
    for (let i = 0; i <= 50; i++) {
      feed.input(100 - i);
      vi.advanceTimersByTime(10);
    }
    feed.commit(50);
    const gaps = sent.slice(1, -1).map(([t], i) => t - sent[i][0]);
    expect(gaps.every((g) => g >= 100)).toBe(true);
    expect(sent.length).toBeGreaterThanOrEqual(5);
    expect(sent.at(-1)![1]).toBe(50);
    vi.advanceTimersByTime(500);
    expect(sent.at(-1)![1]).toBe(50);
  });

  it('ignores outside values while dragging and for 1.5 s after a change', () => {
    const feed = new SliderFeed(() => {});
    expect(feed.acceptsOutside()).toBe(true);
    feed.pointerDown = true;
    expect(feed.acceptsOutside()).toBe(false);
    feed.pointerDown = false;
    feed.input(3);
    vi.advanceTimersByTime(1499);
    expect(feed.acceptsOutside()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(feed.acceptsOutside()).toBe(true);
  });

  it('fill fraction treats an empty range as one', () => {
    expect(fillPercent(5, 0, 10)).toBe(50);
    expect(fillPercent(5, 5, 5)).toBe(0);
  });
});
