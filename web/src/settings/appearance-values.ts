// Effective values of the appearance keys: a missing key reads as its default.
import { accentPalette, type AccentEntry } from '../theme/palette';

export type Place = 'dm' | 'srv';
type A = Record<string, unknown>;

export const layoutOf = (a: A, place: Place): 'bubbles' | 'lines' =>
  place === 'dm' ? (a.layout === 'lines' ? 'lines' : 'bubbles') : a.layoutServer === 'bubbles' ? 'bubbles' : 'lines';

export function chatBgOf(a: A, place: Place): 'none' | 'doodle' | 'glow' {
  if (a.chatBg === 'none' || a.chatBg === 'doodle' || a.chatBg === 'glow') return a.chatBg;
  return place === 'dm' && layoutOf(a, place) === 'bubbles' ? 'doodle' : 'none';
}

export const chatWidthOf = (a: A) => (a.chatWidth === 'wide' ? 'wide' : 'center');
export const hoverBarOf = (a: A) => a.hoverBar === true;
export const sendKeyOf = (a: A) => (a.sendKey === 'ctrl' ? 'ctrl' : 'enter');
export const noteAutoplayOf = (a: A) => a.noteAutoplay !== false;
export const textOf = (a: A) => (a.text === 'small' || a.text === 'large' ? a.text : 'normal');
export const themeOf = (a: A) => (a.theme === 'system' || a.theme === 'light' ? a.theme : 'dark');
export const langOf = (a: A) => (a.lang === 'ru' || a.lang === 'en' ? a.lang : 'auto');

/** The value a swatch paints and stores in the theme in force. */
export const swatchValue = (e: AccentEntry, dark: boolean) => (dark ? e.dark : e.light);

/** A swatch is chosen when the stored accent is its dark value, its light value or its value now. */
export function swatchChosen(stored: unknown, e: AccentEntry, dark: boolean): boolean {
  const s = typeof stored === 'string' ? stored.toLowerCase() : '';
  if (!s) return false;
  return [e.dark, e.light, swatchValue(e, dark)].some((v) => v.toLowerCase() === s);
}

export const DEFAULT_ACCENT = accentPalette[0];
export const SWATCHES = accentPalette.slice(1);
