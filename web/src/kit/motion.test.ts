// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { motionDuration, reducedMotion, rise } from './motion';

afterEach(() => {
  delete document.documentElement.dataset.motion;
  document.documentElement.removeAttribute('style');
});

describe('motion', () => {
  it('reads durations from the tokens and falls back when they do not parse', () => {
    document.documentElement.style.setProperty('--zorv-dur-base', '.2s');
    document.documentElement.style.setProperty('--zorv-dur-fast', '90ms');
    expect(motionDuration(document.documentElement, 'base')).toBe(200);
    expect(motionDuration(document.documentElement, 'fast')).toBe(90);
    expect(motionDuration(document.documentElement, 'slow')).toBe(300);
  });

  it('reduced motion makes every transition instant', () => {
    document.documentElement.dataset.motion = 'reduce';
    expect(reducedMotion()).toBe(true);
    const el = document.createElement('div');
    document.body.appendChild(el);
    expect(rise(el, { scale: 0.98 }).duration).toBe(0);
  });

  it('rise moves from the distance and scales toward one', () => {
    const el = document.createElement('div');
    document.body.appendChild(el);
    const t = rise(el, { distance: 6, scale: 0.98 });
    expect(t.css!(0, 1)).toContain('translateY(6px) scale(0.98)');
    expect(t.css!(1, 0)).toContain('translateY(0px) scale(1)');
  });
});
