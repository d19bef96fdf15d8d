// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { FakeShell, flush, installFakeShell, resetTransport } from '../testing/fake-shell';
import { setLang } from '../lib/lang.svelte';
import TitleBar from './TitleBar.svelte';
import WindowFrame from './WindowFrame.svelte';
import { closeWindow, windowState } from './window.svelte';

let shell: FakeShell;
const mounted: Array<Record<string, unknown>> = [];
beforeEach(() => {
  shell = installFakeShell();
  shell.answer('plugin:window|is_maximized', false).answer('plugin:window|is_fullscreen', false);
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  delete window.__BRELK_SHELL__;
  document.documentElement.className = '';
  resetTransport();
  setLang('ru');
});

// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any, props: Record<string, unknown>) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(component, { target, props }));
  flushSync();
  return target;
}

describe('outside the shell', () => {
  it('window buttons do nothing', () => {
    closeWindow();
    expect(shell.calls).toEqual([]);
  });
});

describe('inside the shell', () => {
  beforeEach(() => {
    window.__BRELK_SHELL__ = { label: 'main' };
  });

  it('the title falls back to the application name and the window buttons follow the kit language', async () => {
    const target = render(TitleBar, { title: 'Zorv Brelk', windowTitle: '' });
    await flush();
    expect(shell.last('plugin:window|set_title')!.args).toEqual({ value: 'Zorv Brelk' });
    setLang('en');
    flushSync();
    expect([...target.querySelectorAll('.zorv-winbtn')].map((b) => b.getAttribute('aria-label'))).toEqual(['Minimize', 'Maximize', 'Close']);
    windowState.maximized = true;
    flushSync();
    expect(target.querySelectorAll('.zorv-winbtn')[1].getAttribute('aria-label')).toBe('Restore');
    windowState.maximized = false;
  });

  it('the frame has eight edges; the right button starts no resize; maximising removes them', async () => {
    render(WindowFrame, {});
    await flush();
    await flush();
    expect(document.documentElement.classList.contains('zorv-transparent')).toBe(true);
    expect(document.querySelectorAll('.zorv-resize')).toHaveLength(8);
    const north = document.querySelector('.zorv-resize--n')!;
    north.dispatchEvent(new PointerEvent('pointerdown', { button: 2, bubbles: true, cancelable: true }));
    expect(shell.named('plugin:window|start_resize_dragging')).toHaveLength(0);
    north.dispatchEvent(new PointerEvent('pointerdown', { button: 0, bubbles: true, cancelable: true }));
    await flush();
    expect(shell.last('plugin:window|start_resize_dragging')!.args).toEqual({ value: 'North' });

    shell.answer('plugin:window|is_maximized', true);
    window.dispatchEvent(new Event('resize'));
    await flush();
    await flush();
    flushSync();
    expect(document.documentElement.hasAttribute('data-maximized')).toBe(true);
    expect(document.querySelectorAll('.zorv-resize')).toHaveLength(0);
    const hasFocus = vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    window.dispatchEvent(new Event('blur'));
    expect(document.documentElement.dataset.focused).toBe('false');
    hasFocus.mockReturnValue(true);
    window.dispatchEvent(new Event('focus'));
    expect(document.documentElement.dataset.focused).toBe('true');
    hasFocus.mockRestore();
  });
});
