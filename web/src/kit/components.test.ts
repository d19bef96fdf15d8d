// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import DialogFixture from '../testing/fixtures/DialogFixture.svelte';
import Segmented from './Segmented.svelte';
import Switch from './Switch.svelte';
import { setLang } from '../lib/lang.svelte';

const mounted: Array<Record<string, unknown>> = [];
// Reduced motion: no animations to run in the test DOM.
document.documentElement.dataset.motion = 'reduce';
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any, props: Record<string, unknown>) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  const instance = mount(component, { target, props });
  mounted.push(instance);
  flushSync();
  return target;
}
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  setLang('ru');
});

const key = (el: Element, k: string, extra: KeyboardEventInit = {}) => {
  el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
  flushSync();
};

describe('Dialog', () => {
  it('focuses the primary button and wraps Tab to the first one', () => {
    const onclose = vi.fn();
    render(DialogFixture, { onclose });
    const active = () => (document.activeElement as HTMLElement).textContent?.trim();
    expect(active()).toBe('Primary');
    key(document.activeElement!, 'Tab');
    expect(active()).toBe('Secondary');
    key(document.activeElement!, 'Tab', { shiftKey: true });
    expect(active()).toBe('Primary');
    key(document.activeElement!, 'Escape');
    expect(onclose).toHaveBeenCalledTimes(1);
  });

  it('a press on the scrim closes, a press inside does not', () => {
    const onclose = vi.fn();
    render(DialogFixture, { onclose });
    document.querySelector('.zorv-dialog')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(onclose).not.toHaveBeenCalled();
    document.querySelector('.zorv-scrim')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(onclose).toHaveBeenCalledTimes(1);
  });

  it('Escape in an open select closes only the list', () => {
    const onclose = vi.fn();
    render(DialogFixture, { onclose, withSelect: true });
    const button = document.querySelector<HTMLButtonElement>('.zorv-select__button')!;
    button.click();
    flushSync();
    const list = document.querySelector('.zorv-menu')!;
    expect(list).not.toBeNull();
    key(list, 'b');
    key(list, 'Enter');
    expect(document.querySelector('#chosen')!.textContent).toBe('b');
    button.click();
    flushSync();
    const list2 = document.querySelector('.zorv-menu')!;
    key(list2, 'b');
    expect(list2.querySelector('.is-active')!.textContent).toContain('Bravo');
    key(list2, 'b');
    expect(list2.querySelector('.is-active')!.textContent).toContain('Beta');
    key(list2, 'Escape');
    expect(onclose).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(button);
  });
});

describe('Switch and Segmented', () => {
  it('a switch reports its new state', () => {
    const onchange = vi.fn();
    const target = render(Switch, { checked: false, label: 'x', onchange });
    target.querySelector<HTMLInputElement>('input')!.click();
    flushSync();
    expect(onchange).toHaveBeenCalledWith(true);
  });

  it('arrow keys move to the next enabled option cyclically', () => {
    const onchange = vi.fn();
    const target = render(Segmented, {
      options: [{ value: 'a', label: 'A' }, { value: 'b', label: 'B', disabled: true }, { value: 'c', label: 'C' }],
      value: 'a',
      onchange,
    });
    const group = target.querySelector('.zorv-seg')!;
    key(group, 'ArrowRight');
    expect(onchange).toHaveBeenLastCalledWith('c');
    key(group, 'ArrowLeft');
    expect(onchange).toHaveBeenLastCalledWith('c');
    const chosen = target.querySelectorAll('.zorv-seg__item');
    expect([...chosen].map((b) => b.getAttribute('tabindex'))).toEqual(['0', '-1', '-1']);
  });
});
