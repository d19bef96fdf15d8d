import { describe, expect, it } from 'vitest';
import { dndEnd, dndExpired, dndPatch } from './status';

describe('timed do not disturb', () => {
  const at = (h: number, m: number, s = 0) => new Date(2026, 11, 19, h, m, s);

  it('ends after an hour, eight hours, or at the next 8 am at least a minute away', () => {
    expect(dndEnd('1h', at(22, 10))).toBe(at(23, 10).getTime());
    expect(dndEnd('8h', at(22, 10))).toBe(new Date(2026, 11, 20, 6, 10).getTime());
    expect(dndEnd('morning', at(7, 30))).toBe(at(8, 0).getTime());
    expect(dndEnd('morning', at(7, 59, 30))).toBe(new Date(2026, 11, 20, 8, 0).getTime());
    expect(dndEnd('morning', at(9, 0))).toBe(new Date(2026, 11, 20, 8, 0).getTime());
  });

  it('has come only for a real end time that passed', () => {
    expect(dndExpired(1000, 999)).toBe(false);
    expect(dndExpired(1000, 1000)).toBe(true);
    expect(dndExpired(0, 5000)).toBe(false);
    expect(dndExpired(undefined, 5000)).toBe(false);
  });

  it('is set by do not disturb and cleared by another choice only while it is on', () => {
    expect(dndPatch('dnd', false)).toEqual({ dnd: true, dndUntil: 0 });
    expect(dndPatch('online', true)).toEqual({ dnd: false, dndUntil: 0 });
    expect(dndPatch('invisible', false)).toBeNull();
  });
});
