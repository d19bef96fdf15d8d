// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { resetServices, provideServices } from '../app/services';
import { setLang } from '../lib/lang.svelte';
import { panelState } from '../stores/state.svelte';
import Avatar from './Avatar.svelte';
import ContextMenu from './ContextMenu.svelte';
import type { MenuItem } from './menu';

document.documentElement.dataset.motion = 'reduce';
const mounted: Array<Record<string, unknown>> = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any, props: Record<string, unknown> = {}) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(component, { target, props }));
  flushSync();
  return target;
}
beforeEach(() => {
  panelState.menu = null;
  resetServices();
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  panelState.menu = null;
  setLang('ru');
});
const key = (k: string) => {
  (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  flushSync();
};
const settle = async () => {
  for (let i = 0; i < 4; i++) {
    await tick();
    await new Promise((r) => setTimeout(r, 0));
  }
  flushSync();
};

describe('ContextMenu', () => {
  it('a toggle clicked three times ends flipped, runs three times and keeps the menu open', async () => {
    const run = vi.fn();
    render(ContextMenu);
    panelState.menu = { x: 10, y: 10, items: [{ label: 'Mute', keep: true, checked: false, run }] as MenuItem[] };
    await settle();
    const item = document.querySelector<HTMLElement>('[role="menuitemcheckbox"]')!;
    for (let i = 0; i < 3; i++) {
      item.click();
      flushSync();
    }
    expect(run).toHaveBeenCalledTimes(3);
    expect(item.getAttribute('aria-checked')).toBe('true');
    expect(panelState.menu).not.toBeNull();
  });

  it('Escape closes an open submenu first, then the menu; sub-entries are radio items', async () => {
    const pick = vi.fn();
    render(ContextMenu);
    panelState.menu = {
      x: 10, y: 10,
      items: [
        { label: 'First', run: vi.fn() },
        { label: 'Level', sub: [{ label: 'All', checked: true, run: pick }, { label: 'None', checked: false }] },
      ] as MenuItem[],
    };
    await settle();
    expect((document.activeElement as HTMLElement).textContent).toContain('First');
    key('ArrowDown');
    expect((document.activeElement as HTMLElement).textContent).toContain('Level');
    key('ArrowRight');
    await settle();
    const radios = document.querySelectorAll('[role="menuitemradio"]');
    expect(radios).toHaveLength(2);
    expect(radios[0].getAttribute('aria-checked')).toBe('true');
    expect(document.querySelector('[aria-haspopup="menu"]')!.getAttribute('aria-expanded')).toBe('true');
    key('Escape');
    expect(document.querySelectorAll('[role="menuitemradio"]')).toHaveLength(0);
    expect(panelState.menu).not.toBeNull();
    key('Escape');
    expect(panelState.menu).toBeNull();
  });

  it('a plain entry closes the menu and then runs; the reactions row picks and marks emoji', async () => {
    const run = vi.fn(() => expect(panelState.menu).toBeNull());
    const pick = vi.fn();
    render(ContextMenu);
    panelState.menu = { x: 0, y: 0, items: [{ label: 'Copy', run }] as MenuItem[], reactions: { quick: ['👍', '❤️'], mine: ['❤'], pick, more: vi.fn() } };
    await settle();
    const buttons = document.querySelectorAll<HTMLButtonElement>('.brelk-menu__react button');
    expect(buttons).toHaveLength(3);
    expect(buttons[1].classList.contains('is-mine')).toBe(true);
    expect(buttons[2].getAttribute('title')).toBe('Все эмодзи');
    document.querySelector<HTMLElement>('[role="menuitem"]')!.click();
    expect(run).toHaveBeenCalledTimes(1);
  });
});

describe('Avatar', () => {
  it('draws a letter tile and a 12 px dot at 40 px; never fetches an animated picture at 16 px', async () => {
    const fetch = vi.fn(async () => 'blob:x');
    provideServices({ animatedAvatarUrl: fetch });
    const user = { id: '@a:x', name: '@alice', hue: 10, presence: 'online', avatarMxc: 'mxc://x/a' };
    const small = render(Avatar, { user, size: 16 });
    expect(fetch).not.toHaveBeenCalled();
    expect(small.querySelector('.brelk-avatar__tile')!.textContent).toBe('A');
    const big = render(Avatar, { user: { ...user, avatarMxc: '' }, size: 40, presence: true });
    expect((big.querySelector('.brelk-avatar__dot') as HTMLElement).style.width).toBe('12px');
    const anim = render(Avatar, { user, size: 40 });
    await settle();
    expect(fetch).toHaveBeenCalledWith('mxc://x/a');
    expect(anim.querySelector('img')!.getAttribute('src')).toBe('blob:x');
  });
});
