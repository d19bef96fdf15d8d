// Motion helpers: every duration comes from the tokens and collapses under reduced motion.
import type { TransitionConfig } from 'svelte/transition';

const systemReduced = () => {
  try {
    return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
};

export function reducedMotion(): boolean {
  if (typeof document === 'undefined') return false;
  return document.documentElement.dataset.motion === 'reduce' || systemReduced();
}

export type MotionSize = 'fast' | 'base' | 'slow';
const FALLBACK: Record<MotionSize, number> = { fast: 120, base: 200, slow: 300 };

export function parseDuration(text: string): number | null {
  const t = text.trim();
  if (!t) return null;
  const n = parseFloat(t);
  if (!Number.isFinite(n)) return null;
  return t.endsWith('ms') ? n : n * 1000;
}

export function motionDuration(el: Element, size: MotionSize): number {
  if (reducedMotion()) return 0;
  const value = getComputedStyle(el).getPropertyValue(`--zorv-dur-${size}`);
  return parseDuration(value) ?? FALLBACK[size];
}

/** An easing function for a CSS cubic-bezier() text. */
export function cubicBezier(css: string): (t: number) => number {
  const m = /cubic-bezier\(([^)]*)\)/.exec(css);
  const [x1, y1, x2, y2] = m ? m[1].split(',').map(Number) : [0.25, 0.1, 0.25, 1];
  const bez = (a: number, b: number, t: number) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  return (x: number) => {
    if (x <= 0 || x >= 1) return x;
    let lo = 0;
    let hi = 1;
    let t = x;
    for (let i = 0; i < 16; i++) {
      t = (lo + hi) / 2;
      if (bez(x1, x2, t) < x) lo = t;
      else hi = t;
    }
    return bez(y1, y2, t);
  };
}

export interface RiseOptions {
  size?: MotionSize;
  distance?: number;
  scale?: number;
}

export function rise(el: Element, opts: RiseOptions = {}, options?: { direction?: 'in' | 'out' | 'both' }): TransitionConfig {
  const out = options?.direction === 'out';
  const size = opts.size ?? (out ? 'fast' : 'base');
  const distance = opts.distance ?? 6;
  const scale = opts.scale ?? 1;
  const style = getComputedStyle(el);
  const opacity = Number(style.opacity) || 1;
  const base = style.transform === 'none' ? '' : style.transform;
  const ease = style.getPropertyValue(out ? '--zorv-ease-in' : '--zorv-ease-out');
  return {
    duration: motionDuration(el, size),
    easing: cubicBezier(ease || (out ? 'cubic-bezier(.4,0,1,1)' : 'cubic-bezier(.16,1,.3,1)')),
    css: (p) =>
      `opacity:${p * opacity};transform:${base} translateY(${(1 - p) * distance}px) scale(${1 - (1 - p) * (1 - scale)})`,
  };
}

export function fade(el: Element, opts: Omit<RiseOptions, 'distance'> = {}, options?: { direction?: 'in' | 'out' | 'both' }) {
  return rise(el, { ...opts, distance: 0 }, options);
}

/** Finishes running animations whenever reduced motion is on; returns a stop function. */
export function watchReducedMotion(): () => void {
  if (typeof document === 'undefined') return () => {};
  const settle = () => {
    if (!reducedMotion()) return;
    for (const a of document.getAnimations?.() ?? []) {
      try {
        a.finish();
      } catch {
        a.cancel();
      }
    }
  };
  const observer = new MutationObserver(settle);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-motion'] });
  let query: MediaQueryList | null = null;
  try {
    query = window.matchMedia('(prefers-reduced-motion: reduce)');
    query.addEventListener('change', settle);
  } catch {
    query = null;
  }
  settle();
  return () => {
    observer.disconnect();
    query?.removeEventListener('change', settle);
  };
}

export function randomId(prefix: string): string {
  let s = '';
  for (let i = 0; i < 6; i++) s += Math.floor(Math.random() * 36).toString(36);
  return prefix + s;
}
