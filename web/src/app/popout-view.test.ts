// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { installFakeShell, resetTransport } from '../testing/fake-shell';
import PopoutView from './PopoutView.svelte';

describe('the pop-out window', () => {
  let view: Record<string, unknown> | null = null;
  afterEach(() => {
    if (view) unmount(view);
    view = null;
    document.body.innerHTML = '';
    resetTransport();
  });

  it.each([
    ['', null],
    ['Bob — Screen 1', 'Bob — Screen 1'],
  ])('names the app once, then the stream when it has a title (%j)', (title, subtitle) => {
    installFakeShell();
    const target = document.createElement('div');
    document.body.append(target);
    view = mount(PopoutView, { target, props: { sid: 'TR_1', title } });
    flushSync();
    const bar = document.querySelector('.zorv-titlebar');
    expect(bar?.querySelector('.zorv-titlebar__app')?.textContent?.trim()).toBe('Brelk');
    expect(bar?.querySelector('.zorv-titlebar__title')?.textContent ?? null).toBe(subtitle);
  });
});
