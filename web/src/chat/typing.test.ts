import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TypingNotices, typingRoom } from './typing';

describe('typing notices', () => {
  let sent: Array<[string, boolean]>;
  let allowed: boolean;
  const make = (room = '!r:x') =>
    new TypingNotices(room, {
      send: (r, on) => sent.push([r, on]),
      allowed: () => allowed,
      now: () => Date.now(),
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    });

  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    allowed = true;
  });
  afterEach(() => vi.useRealTimers());

  it('says typing once every 4 s and stops 5 s after the last key', () => {
    const t = make();
    t.input('h');
    vi.advanceTimersByTime(2000);
    t.input('he');
    vi.advanceTimersByTime(2000);
    t.input('hel');
    expect(sent).toEqual([['!r:x', true], ['!r:x', true]]);
    vi.advanceTimersByTime(4999);
    expect(sent.length).toBe(2);
    vi.advanceTimersByTime(1);
    expect(sent.at(-1)).toEqual(['!r:x', false]);
  });

  it('stops when the text is emptied or the composer closes, only after a typing notice', () => {
    const t = make();
    t.stop();
    t.input('');
    expect(sent).toEqual([]);
    t.input('x');
    t.input('');
    t.stop();
    expect(sent).toEqual([['!r:x', true], ['!r:x', false]]);
  });

  it('keeps quiet in placeholder rooms and when privacy says no', () => {
    expect(typingRoom('!dm-@bob:x')).toBe(false);
    expect(typingRoom('#alias:x')).toBe(false);
    make('!dm-@bob:x').input('x');
    allowed = false;
    make().input('x');
    expect(sent).toEqual([]);
  });
});
