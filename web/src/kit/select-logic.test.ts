import { describe, expect, it } from 'vitest';
import { placeList, stepActive, typeAhead } from './select-logic';
import { cubicBezier, parseDuration } from './motion';

describe('select placement', () => {
  it('a control 50 px from the bottom with ten options opens upwards, at most 320 px', () => {
    const p = placeList({ left: 100, top: 820, bottom: 850, width: 200 }, 10, 1600, 900);
    expect(p.up).toBe(true);
    expect(p.maxHeight).toBeLessThanOrEqual(320);
    expect(p.top).toBe(820 - Math.min(330, p.maxHeight) - 4);
  });
  it('opens downwards with room below and keeps inside the window', () => {
    const p = placeList({ left: 1550, top: 100, bottom: 130, width: 100 }, 3, 1600, 900);
    expect(p.up).toBe(false);
    expect(p.top).toBe(134);
    expect(p.minWidth).toBe(180);
    expect(p.left).toBe(1600 - 180 - 8);
    expect(p.maxHeight).toBe(320);
  });
});

describe('select keys', () => {
  const opts = [{ label: 'Alpha' }, { label: 'Beta' }, { label: 'Bravo' }, { label: 'Gamma', disabled: true }];
  it('type-ahead cycles through matching labels', () => {
    expect(typeAhead(opts, 1, 'b')).toBe(2);
    expect(typeAhead(opts, 2, 'B')).toBe(1);
    expect(typeAhead(opts, 0, 'g')).toBe(0);
  });
  it('arrow steps skip disabled options cyclically', () => {
    expect(stepActive(opts, 2, 1)).toBe(0);
    expect(stepActive(opts, 0, -1)).toBe(2);
  });
});

describe('motion', () => {
  it.each([
    ['.12s', 120], ['200ms', 200], ['0s', 0], ['', null], ['x', null],
  ])('parseDuration(%j) = %s', (text, ms) => expect(parseDuration(text)).toBe(ms));
  it('cubicBezier passes the ends through and follows the curve', () => {
    const ease = cubicBezier('cubic-bezier(.16,1,.3,1)');
    expect(ease(0)).toBe(0);
    expect(ease(1)).toBe(1);
    expect(ease(-1)).toBe(-1);
    expect(ease(0.5)).toBeGreaterThan(0.8);
    expect(cubicBezier('cubic-bezier(0,0,1,1)')(0.3)).toBeCloseTo(0.3, 3);
  });
});
