// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import IconButton from './IconButton.svelte';
import Popover from './Popover.svelte';

const mounted: Array<Record<string, unknown>> = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any, props: Record<string, unknown>) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(component, { target, props }));
  flushSync();
  return target;
}
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  vi.useRealTimers();
});

const tips = () => [...document.querySelectorAll('[role=tooltip]')].map((t) => t.textContent);
const pointer = (el: Element, type: string) => el.dispatchEvent(new PointerEvent(type, { bubbles: false }));
function hover(button: Element) {
  pointer(button, 'pointerenter');
  vi.advanceTimersByTime(500);
}

describe('tooltips', () => {
  it('show on a resting pointer and go when it leaves, the button is pressed or the focus goes', () => {
    const button = render(IconButton, { icon: 'info', label: 'Stream information' }).querySelector('button')!;
    expect(button.hasAttribute('title')).toBe(false);
    pointer(button, 'pointerenter');
    vi.advanceTimersByTime(200);
    expect(tips()).toEqual([]);
    vi.advanceTimersByTime(300);
    expect(tips()).toEqual(['Stream information']);
    pointer(button, 'pointerleave');
    expect(tips()).toEqual([]);

    hover(button);
    pointer(button, 'pointerdown');
    expect(tips()).toEqual([]);

    hover(button);
    button.dispatchEvent(new FocusEvent('blur'));
    expect(tips()).toEqual([]);

    hover(button);
    window.dispatchEvent(new FocusEvent('blur'));
    expect(tips(), 'the window lost the focus').toEqual([]);
  });

  it('go when a popover opens, and one tooltip at a time', () => {
    const target = render(IconButton, { icon: 'info', label: 'One' });
    const other = render(IconButton, { icon: 'info', label: 'Two' }).querySelector('button')!;
    const button = target.querySelector('button')!;
    hover(button);
    hover(other);
    expect(tips()).toEqual(['Two']);
    render(Popover, { x: 10, y: 10 });
    expect(tips()).toEqual([]);
  });

  it('a pointer that left before the tooltip was due shows none', () => {
    const button = render(IconButton, { icon: 'info', label: 'Later' }).querySelector('button')!;
    pointer(button, 'pointerenter');
    vi.advanceTimersByTime(100);
    pointer(button, 'pointerleave');
    vi.advanceTimersByTime(1000);
    expect(tips()).toEqual([]);
  });
});
