// Applying theme, accent, colour scheme, font, text size and density to the root element.
import { chooseLang, setLang } from '../lib/lang.svelte';
import { appState } from '../stores/state.svelte';
import { accentPalette, colourSchemes, fontChoices, ON_ACCENT_DARK, ON_ACCENT_LIGHT } from './palette';

export interface AppearancePrefs {
  theme?: string;
  accent?: string;
  text?: string;
  compact?: boolean;
  lang?: string;
  look?: string;
  font?: string;
  [key: string]: unknown;
}

function rgb(hex: string): [number, number, number] | null {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function luminance([r, g, b]: [number, number, number]): number {
  const lin = (c: number) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrastRatio(a: string, b: string): number {
  const [ca, cb] = [rgb(a), rgb(b)];
  if (!ca || !cb) return 1;
  const [l1, l2] = [luminance(ca), luminance(cb)].sort((x, y) => y - x);
  return (l1 + 0.05) / (l2 + 0.05);
}

/** The on-accent colour with the higher contrast; the dark one on a tie. */
export function onAccentFor(accent: string): string {
  return contrastRatio(accent, ON_ACCENT_LIGHT) > contrastRatio(accent, ON_ACCENT_DARK)
    ? ON_ACCENT_LIGHT
    : ON_ACCENT_DARK;
}

const root = () => (typeof document !== 'undefined' ? document.documentElement : null);

export function systemPrefersDark(): boolean {
  try {
    return !window.matchMedia('(prefers-color-scheme: light)').matches;
  } catch {
    return true;
  }
}

let accentStep: { dark: boolean; accent: string } = { dark: true, accent: '' };

export function setThemeAndAccent(dark: boolean, accent?: string | null): void {
  accentStep = { dark, accent: accent ?? '' };
  const el = root();
  if (!el) return;
  el.dataset.theme = dark ? 'dark' : 'light';
  const blue = accentPalette[0];
  const themeDefault = dark ? blue.dark : blue.light;
  if (!accent || accent.toLowerCase() === themeDefault.toLowerCase() || !rgb(accent)) {
    el.style.removeProperty('--zorv-accent');
    el.style.removeProperty('--zorv-on-accent');
    return;
  }
  el.style.setProperty('--zorv-accent', accent);
  el.style.setProperty('--zorv-on-accent', onAccentFor(accent));
}

const SCHEME_TOKENS = [
  '--zorv-bg-0', '--zorv-bg-1', '--zorv-surface', '--zorv-surface-2', '--zorv-surface-3',
  '--zorv-raised', '--zorv-sidebar-bg', '--brelk-room-bg',
];
const EXTRA_TOKENS = ['--zorv-window-bg', '--zorv-titlebar-bg', '--zorv-card-bg', '--brelk-rail-bg', '--brelk-chat-bg'];
const SCHEME_ACCENT_TOKENS = ['--zorv-accent-text', '--zorv-accent-soft'];
let schemeAccentApplied = false;

export function applyScheme(schemeId: string | undefined, fontId: string | undefined, dark: boolean): void {
  const el = root();
  if (!el) return;
  const scheme = colourSchemes.find((s) => s.id === (schemeId ?? ''));
  const colours = dark ? scheme?.colours : null;
  if (!colours) {
    for (const t of [...SCHEME_TOKENS, ...EXTRA_TOKENS]) el.style.removeProperty(t);
  } else {
    SCHEME_TOKENS.forEach((t, i) => el.style.setProperty(t, colours[i]));
    el.style.setProperty('--zorv-window-bg', colours[1]);
    el.style.setProperty('--zorv-titlebar-bg', colours[6]);
    el.style.setProperty('--zorv-card-bg', colours[2]);
    el.style.setProperty('--brelk-rail-bg', colours[0]);
    if (scheme?.gradient) el.style.setProperty('--brelk-chat-bg', scheme.gradient);
    else el.style.removeProperty('--brelk-chat-bg');
  }
  const accent = colours ? scheme?.accent : undefined;
  if (accent) {
    const c = rgb(accent)!;
    const bright = (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255;
    el.style.setProperty('--zorv-accent', accent);
    el.style.setProperty('--zorv-accent-text', accent);
    el.style.setProperty('--zorv-accent-soft', accent + '26');
    el.style.setProperty('--zorv-on-accent', bright > 0.6 ? '#0b0e17' : '#ffffff');
    schemeAccentApplied = true;
  } else if (schemeAccentApplied) {
    schemeAccentApplied = false;
    for (const t of SCHEME_ACCENT_TOKENS) el.style.removeProperty(t);
    setThemeAndAccent(accentStep.dark, accentStep.accent);
  }
  const font = fontChoices.find((f) => f.id === (fontId ?? ''));
  if (font?.stack) el.style.setProperty('--zorv-font', font.stack);
  else el.style.removeProperty('--zorv-font');
}

export function isDarkTheme(theme: string | undefined): boolean {
  if (theme === 'system') return systemPrefersDark();
  return theme === 'dark';
}

export function applyAppearance(a: AppearancePrefs): void {
  const dark = isDarkTheme(a.theme);
  appState.dark = dark;
  setThemeAndAccent(dark, a.accent);
  const el = root();
  if (el) {
    el.dataset.text = a.text === 'small' || a.text === 'large' ? a.text : 'normal';
    el.dataset.density = a.compact ? 'compact' : 'normal';
  }
  applyScheme(a.look, a.font, dark);
  setLang(chooseLang(a.lang));
}

export function hueColour(hue: number, dark: boolean): string {
  return dark ? `hsl(${hue} 42% 34%)` : `hsl(${hue} 55% 46%)`;
}

export function hueGradient(hue: number): string {
  return `linear-gradient(145deg, hsl(${hue} 60% 58%), hsl(${(hue + 28) % 360} 52% 40%))`;
}
