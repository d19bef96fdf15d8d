// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { provideServices, resetServices } from '../app/services';
import { setLang } from '../lib/lang.svelte';
import { appState, viewState } from '../stores/state.svelte';
import { installFakeShell, resetTransport } from '../testing/fake-shell';
import { fixtureSnapshot } from '../testing/fixtures/snapshot';
import QuickSwitcher from './QuickSwitcher.svelte';
import ShortcutsOverlay from './ShortcutsOverlay.svelte';

document.documentElement.dataset.motion = 'reduce';
const mounted: Array<Record<string, unknown>> = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function render(component: any) {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(component, { target, props: {} }));
  flushSync();
  return target;
}
beforeEach(() => {
  installFakeShell();
  resetServices();
  setLang('en');
  Object.assign(appState, { snap: fixtureSnapshot(), scene: 'friends', serverId: null, channelId: 'none', dialog: null });
  Object.assign(viewState, { switcher: true, keys: true, overview: true });
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  resetTransport();
  setLang('ru');
});
const type = (input: HTMLInputElement, value: string) => {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
};
const key = (k: string) => {
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  flushSync();
};
const active = () => document.querySelector('.brelk-qs__row.is-active')!;

describe('QuickSwitcher', () => {
  it('moves the active row without wrapping over entries and hits; the query resets it', () => {
    render(QuickSwitcher);
    const input = document.querySelector<HTMLInputElement>('.brelk-qs__input')!;
    expect(document.activeElement).toBe(input);
    type(input, 'plan');
    const rows = document.querySelectorAll('.brelk-qs__row');
    expect(document.querySelectorAll('.brelk-qs__hit')).toHaveLength(3);
    key('ArrowUp');
    expect(active()).toBe(rows[0]);
    for (let i = 0; i < 10; i++) key('ArrowDown');
    expect(active()).toBe(rows[rows.length - 1]);
    type(input, 'plan ');
    expect(active()).toBe(document.querySelectorAll('.brelk-qs__row')[0]);
  });

  it('Enter on a hit closes, selects the server without the overview and jumps to the message', () => {
    const openMessage = vi.fn();
    provideServices({ openMessage });
    render(QuickSwitcher);
    type(document.querySelector<HTMLInputElement>('.brelk-qs__input')!, 'tonight');
    key('Enter');
    expect(viewState.switcher).toBe(false);
    expect([appState.serverId, viewState.overview]).toEqual(['!s1', false]);
    expect(openMessage).toHaveBeenCalledWith('!general', '$1');
  });

  it('says when nothing was found; a person opens the DM', () => {
    const openDmWith = vi.fn();
    provideServices({ openDmWith });
    render(QuickSwitcher);
    const input = document.querySelector<HTMLInputElement>('.brelk-qs__input')!;
    type(input, 'zzzz');
    expect(document.querySelector('.brelk-qs__empty')!.textContent).toBe('Nothing found. You can add a friend by login in Friends.');
    type(input, '@ann');
    key('Enter');
    expect(openDmWith).toHaveBeenCalledWith('@ann:x');
  });
});

describe('ShortcutsOverlay', () => {
  it('filters, says nothing was found, and Escape closes', () => {
    render(ShortcutsOverlay);
    const input = document.querySelector<HTMLInputElement>('.brelk-keys__search')!;
    expect(document.activeElement).toBe(input);
    expect([...document.querySelectorAll('.brelk-keys__group')].map((g) => g.textContent)).toEqual(['Navigation', 'Messages', 'Voice', 'Streams']);
    type(input, 'zzzz');
    expect(document.querySelector('.brelk-keys__none')!.textContent).toBe('Nothing found');
    type(input, 'ctrl+/');
    expect(document.querySelectorAll('.brelk-keys__row')).toHaveLength(1);
    expect([...document.querySelectorAll('.brelk-keys__row kbd')].map((k) => k.textContent)).toEqual(['Ctrl', '/']);
    key('Escape');
    expect(viewState.keys).toBe(false);
  });
});
