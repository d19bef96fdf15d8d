// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { langState, setLang } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { applyAppearance, applyScheme, contrastRatio, hueColour, hueGradient, onAccentFor, setThemeAndAccent } from './appearance';

const root = () => document.documentElement;
const token = (name: string) => root().style.getPropertyValue(name);

afterEach(() => {
  root().removeAttribute('style');
  setLang('ru');
});

describe('accent', () => {
  it.each([
    ['#F2C879', '#07080D'],
    ['#1F7A70', '#FFFFFF'],
    ['#3558D0', '#FFFFFF'],
    ['#7AA2F7', '#07080D'],
  ])('on-accent of %s is %s', (accent, on) => {
    expect(onAccentFor(accent)).toBe(on);
  });

  it('computes WCAG contrast', () => {
    expect(contrastRatio('#000000', '#FFFFFF')).toBeCloseTo(21, 5);
    expect(contrastRatio('#777777', '#777777')).toBe(1);
  });

  it('the theme default accent removes the inline tokens; elsewhere it is set', () => {
    setThemeAndAccent(false, '#3558d0');
    expect(root().dataset.theme).toBe('light');
    expect(token('--zorv-accent')).toBe('');
    setThemeAndAccent(true, '#3558D0');
    expect(root().dataset.theme).toBe('dark');
    expect(token('--zorv-accent')).toBe('#3558D0');
    expect(token('--zorv-on-accent')).toBe('#FFFFFF');
  });
});

describe('colour schemes', () => {
  it('aurora sets its accent in dark and leaves it in light, restoring the user accent', () => {
    applyAppearance({ theme: 'dark', accent: '#F28B9B', look: 'aurora' });
    expect(token('--zorv-accent')).toBe('#2dd4bf');
    expect(token('--zorv-on-accent')).toBe('#0b0e17');
    expect(token('--zorv-bg-0')).toBe('#071318');
    expect(token('--zorv-titlebar-bg')).toBe('#0a171d');
    expect(token('--brelk-chat-bg')).toContain('160deg');
    applyAppearance({ theme: 'light', accent: '#F28B9B', look: 'aurora' });
    expect(token('--zorv-bg-0')).toBe('');
    expect(token('--zorv-accent-soft')).toBe('');
    expect(token('--zorv-accent')).toBe('#F28B9B');
    expect(appState.dark).toBe(false);
  });

  it('a user accent stays with a scheme without accent', () => {
    applyAppearance({ theme: 'dark', accent: '#A78BFA', look: 'forest' });
    expect(token('--zorv-accent')).toBe('#A78BFA');
    expect(token('--zorv-bg-1')).toBe('#0d1712');
  });

  it('fonts apply in both themes and the default removes the inline value', () => {
    applyScheme('', 'serif', false);
    expect(token('--zorv-font')).toBe('Georgia, "Times New Roman", serif');
    applyScheme('', '', false);
    expect(token('--zorv-font')).toBe('');
  });
});

describe('appearance attributes', () => {
  it('sets text size, density and language', () => {
    applyAppearance({ theme: 'dark', text: 'large', compact: true, lang: 'en' });
    expect(root().dataset.text).toBe('large');
    expect(root().dataset.density).toBe('compact');
    expect(langState.lang).toBe('en');
    expect(root().lang).toBe('en');
    applyAppearance({ theme: 'dark', text: 'normal', compact: false, lang: 'ru' });
    expect(root().dataset.text).toBe('normal');
    expect(root().dataset.density).toBe('normal');
  });
});

it('hue colours', () => {
  expect(hueColour(200, true)).toBe('hsl(200 42% 34%)');
  expect(hueColour(200, false)).toBe('hsl(200 55% 46%)');
  expect(hueGradient(350)).toBe('linear-gradient(145deg, hsl(350 60% 58%), hsl(18 52% 40%))');
});
