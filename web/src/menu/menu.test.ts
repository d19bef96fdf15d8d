import { describe, expect, it } from 'vitest';
import { panelState } from '../stores/state.svelte';
import { dotSize, initialOf, letterSize, wantsAnimated } from './avatar';
import { clampMenu, cleanSeparators, openContextMenu, placeSubmenu, sameEmoji, type MenuItem } from './menu';

const sep = { sep: true } as const;
const a = { label: 'a' };
const b = { label: 'b' };

describe('separators', () => {
  it.each([
    [[sep, a, sep, sep, b, sep], [a, sep, b]],
    [[sep, sep], []],
    [[a, b], [a, b]],
    [[a, sep, sep, sep], [a]],
  ])('%j → %j', (input, want) => {
    expect(cleanSeparators(input as MenuItem[])).toEqual(want);
  });

  it('opens nothing when only separators are left', () => {
    panelState.menu = null;
    let prevented = false;
    openContextMenu({ preventDefault: () => (prevented = true), clientX: 1, clientY: 2 }, [sep]);
    expect(prevented).toBe(true);
    expect(panelState.menu).toBeNull();
    panelState.profile = { x: 1 };
    openContextMenu({ preventDefault: () => {}, clientX: 5, clientY: 7 }, [sep, a]);
    expect(panelState.menu).toEqual({ x: 5, y: 7, items: [a], reactions: undefined });
    expect(panelState.profile).toBeNull();
  });
});

describe('clamping', () => {
  it.each([
    // 20 px from the right edge: its right edge ends 6 px from the window edge
    [1260, 100, 220, 300, 1280, 800, 1054, 100],
    [-10, -10, 220, 300, 1280, 800, 6, 6],
    [100, 700, 220, 300, 1280, 800, 100, 494],
  ])('(%d,%d) %dx%d in %dx%d → (%d,%d)', (x, y, w, h, W, H, wx, wy) => {
    expect(clampMenu(x, y, w, h, W, H)).toEqual({ x: wx, y: wy });
  });

  it('submenus open right, left near the edge, and stay 8 px from the bottom', () => {
    expect(placeSubmenu({ top: 100 }, { left: 100, right: 310 }, { width: 220, height: 200 }, 1280, 800)).toEqual({ left: false, x: 310, y: 94 });
    expect(placeSubmenu({ top: 100 }, { left: 900, right: 1110 }, { width: 220, height: 200 }, 1280, 800)).toEqual({ left: true, x: 680, y: 94 });
    expect(placeSubmenu({ top: 700 }, { left: 0, right: 210 }, { width: 220, height: 200 }, 1280, 800).y).toBe(592);
    expect(placeSubmenu({ top: 10 }, { left: 0, right: 210 }, { width: 220, height: 900 }, 1280, 800).y).toBe(8);
  });

  it('emoji compare without the variation selector', () => {
    expect(sameEmoji('❤️', '❤')).toBe(true);
    expect(sameEmoji('👍', '👎')).toBe(false);
  });
});

describe('avatar', () => {
  it.each([
    ['@bob', 'B'],
    ['alice', 'A'],
    ['😀 smile', '😀'],
    ['', ''],
    ['élan', 'É'],
  ])('initial of %j is %j', (name, want) => expect(initialOf(name)).toBe(want));

  it('sizes the dot and letter, and fetches animated pictures only from 20 px', () => {
    expect(dotSize(40)).toBe(12);
    expect(dotSize(16)).toBe(8);
    expect(letterSize(32)).toBe(13);
    const user = { id: '@a:x', name: 'a', hue: 1, avatarMxc: 'mxc://x/y' };
    expect(wantsAnimated(user, 16)).toBe(false);
    expect(wantsAnimated(user, 40)).toBe(true);
    expect(wantsAnimated({ ...user, avatarMxc: '' }, 40)).toBe(false);
  });
});
