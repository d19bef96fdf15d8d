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

describe('small components', () => {
  it('fields get generated ids and show their error as an alert', async () => {
    const Field = (await import('./Field.svelte')).default;
    const target = render(Field, { label: 'Name', error: 'Too short' });
    const input = target.querySelector('input')!;
    expect(input.id).toMatch(/^zorv-f-[0-9a-z]{6}$/);
    expect(target.querySelector('label')!.getAttribute('for')).toBe(input.id);
    expect(input.getAttribute('aria-invalid')).toBe('true');
    const hint = target.querySelector('.zorv-field__hint.is-error')!;
    expect(hint.getAttribute('role')).toBe('alert');
    expect(input.getAttribute('aria-describedby')).toBe(hint.id);
  });

  it('icons: an unknown name draws nothing, a label makes an image', async () => {
    const Icon = (await import('./Icon.svelte')).default;
    const a = render(Icon, { name: 'nope' });
    expect(a.querySelector('svg')!.innerHTML).toBe('');
    expect(a.querySelector('svg')!.getAttribute('aria-hidden')).toBe('true');
    const b = render(Icon, { name: 'check', label: 'Done', size: 16 });
    const svg = b.querySelector('svg')!;
    expect(svg.getAttribute('role')).toBe('img');
    expect(svg.getAttribute('aria-label')).toBe('Done');
    expect(svg.getAttribute('width')).toBe('16');
    expect(render(Icon, { name: 'headphonesOff' }).querySelector('svg')!.innerHTML).not.toBe('');
  });

  it('banners: danger is an alert with the warning icon, others are notes', async () => {
    const Banner = (await import('./Banner.svelte')).default;
    expect(render(Banner, { kind: 'danger', title: 't' }).querySelector('.zorv-banner')!.getAttribute('role')).toBe('alert');
    expect(render(Banner, { kind: 'ok', title: 't' }).querySelector('.zorv-banner')!.getAttribute('role')).toBe('note');
  });

  it('a navigation link with a click handler does not navigate', async () => {
    const NavItem = (await import('./NavItem.svelte')).default;
    const onclick = vi.fn();
    const target = render(NavItem, { label: 'Home', href: '#home', onclick, badge: 3, current: true });
    const link = target.querySelector('a')!;
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(onclick).toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
    expect(link.getAttribute('aria-current')).toBe('page');
    expect(target.querySelector('.zorv-nav__badge')!.textContent).toBe('3');
  });

  it('buttons show a spinner while busy and pass other attributes through', async () => {
    const Button = (await import('./Button.svelte')).default;
    const target = render(Button, { busy: true, icon: 'check', 'data-x': 'y' });
    const button = target.querySelector('button')!;
    expect(button.getAttribute('aria-busy')).toBe('true');
    expect(button.classList.contains('is-busy')).toBe(true);
    expect(button.querySelector('.zorv-spinner')).not.toBeNull();
    expect(button.querySelector('svg')).toBeNull();
    expect(button.getAttribute('data-x')).toBe('y');
  });
});
