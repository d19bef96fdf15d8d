// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { setLang } from '../lib/lang.svelte';
import { defaultPrefs } from '../prefs/defaults';
import { prefs } from '../prefs/store.svelte';
import { appState } from '../stores/state.svelte';
import { installFakeShell, resetTransport } from '../testing/fake-shell';
import { MemoryStorage } from '../testing/memory-storage';
import { accentPalette } from '../theme/palette';
import AppearancePage from './AppearancePage.svelte';
import { chatBgOf, layoutOf, swatchChosen, swatchValue } from './appearance-values';

document.documentElement.dataset.motion = 'reduce';
const mounted: Array<Record<string, unknown>> = [];
function render() {
  const target = document.createElement('div');
  document.body.appendChild(target);
  mounted.push(mount(AppearancePage, { target, props: {} }));
  flushSync();
  return target;
}
beforeEach(() => {
  vi.stubGlobal('localStorage', new MemoryStorage());
  installFakeShell();
  Object.assign(prefs, defaultPrefs());
  setLang('ru');
});
afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.innerHTML = '';
  resetTransport();
  vi.unstubAllGlobals();
  Object.assign(prefs, defaultPrefs());
  setLang('ru');
});

const violet = accentPalette.find((p) => p.id === 'violet')!;

describe('appearance values', () => {
  it('reads missing keys as their defaults', () => {
    expect(layoutOf({}, 'dm')).toBe('bubbles');
    expect(layoutOf({}, 'srv')).toBe('lines');
    expect(layoutOf({ layoutServer: 'odd' }, 'srv')).toBe('lines');
    expect(chatBgOf({}, 'dm')).toBe('doodle');
    expect(chatBgOf({}, 'srv')).toBe('none');
    expect(chatBgOf({ layout: 'lines' }, 'dm')).toBe('none');
    expect(chatBgOf({ chatBg: 'glow' }, 'srv')).toBe('glow');
  });

  it('a violet accent chosen in light stays chosen in dark', () => {
    expect(swatchValue(violet, false)).toBe('#6D45D9');
    expect(swatchChosen('#6d45d9', violet, true)).toBe(true);
    expect(swatchChosen('', violet, true)).toBe(false);
  });
});

describe('appearance page', () => {
  it('choosing violet in the light theme stores its light value and marks it', () => {
    appState.dark = false;
    prefs.appearance.theme = 'light';
    const root = render();
    root.querySelector<HTMLButtonElement>('[data-accent="violet"]')!.click();
    flushSync();
    expect(prefs.appearance.accent).toBe('#6D45D9');
    appState.dark = true;
    flushSync();
    expect(root.querySelector('[data-accent="violet"]')!.getAttribute('aria-checked')).toBe('true');
    expect(root.querySelector('[data-accent=""]')!.getAttribute('aria-checked')).toBe('false');
  });

  it('lines chosen for server channels leaves the DM look; the preview follows the place', () => {
    const root = render();
    const preview = () => root.querySelector<HTMLElement>('.brelk-look__preview')!;
    expect([preview().dataset.layout, preview().dataset.bg]).toEqual(['bubbles', 'doodle']);
    [...root.querySelectorAll<HTMLButtonElement>('.zorv-seg__item')].find((b) => b.textContent?.trim() === 'Каналы серверов')!.click();
    flushSync();
    expect([preview().dataset.layout, preview().dataset.bg]).toEqual(['lines', 'none']);
    [...root.querySelectorAll<HTMLButtonElement>('.brelk-look__cards [role="radio"]')].find((b) => b.textContent?.trim() === 'Пузыри')!.click();
    flushSync();
    const a = prefs.appearance as Record<string, unknown>;
    expect([a.layoutServer, a.layout]).toEqual(['bubbles', undefined]);
  });

  it('the language choice re-labels the page at once', () => {
    const root = render();
    expect(root.querySelector('h1')!.textContent).toBe('Внешний вид');
    [...root.querySelectorAll<HTMLButtonElement>('.zorv-seg__item')].find((b) => b.textContent?.trim() === 'English')!.click();
    flushSync();
    expect(prefs.appearance.lang).toBe('en');
    expect(root.querySelector('h1')!.textContent).toBe('Appearance');
    expect(root.querySelector('#brelk-app-notes')!.closest('label')!.textContent!.trim()).toBe('Video messages play silently in the feed');
  });
});
