// How a user's extended profile is drawn: the card's background and the name's style.
import type { ProfileExtra } from './profile-extra.svelte';

export const COLOUR = /^#[0-9a-fA-F]{6}$/;
export const isColour = (value: string) => COLOUR.test(value);

export interface NameStyle {
  kind: 'grad' | 'shine';
  first: string;
  second: string;
}

/** "grad:#c1:#c2" or "shine:#c1:#c2", nothing else. */
export function parseNameStyle(text: string): NameStyle | null {
  const parts = text.split(':');
  if (parts.length !== 3) return null;
  const [kind, first, second] = parts;
  if ((kind !== 'grad' && kind !== 'shine') || !isColour(first) || !isColour(second)) return null;
  return { kind, first, second };
}

/** The accent fading to itself mixed 55 % with black. */
export const accentGradient = (accent: string) =>
  `linear-gradient(140deg, ${accent}, color-mix(in srgb, ${accent} 45%, black))`;

export const hueGradient = (hue: number) =>
  `linear-gradient(140deg, hsl(${hue} 55% 52%), hsl(${(hue + 40) % 360} 45% 34%))`;

/** The own card: the banner, else the accent gradient, else the plain surface. */
export function ownCardBackground(extra: Pick<ProfileExtra, 'accent'>, bannerUrl: string | null): string {
  if (bannerUrl) return `center / cover no-repeat url("${bannerUrl}")`;
  if (isColour(extra.accent)) return accentGradient(extra.accent);
  return 'var(--zorv-surface-2)';
}

/** Another user's popup header: the banner, else the accent gradient, else one from the user's hue. */
export function popupBackground(extra: Pick<ProfileExtra, 'accent'> | null, bannerUrl: string | null, hue: number): string {
  if (bannerUrl) return `center / cover no-repeat url("${bannerUrl}")`;
  if (extra && isColour(extra.accent)) return accentGradient(extra.accent);
  return hueGradient(((Math.round(hue) % 360) + 360) % 360);
}

export interface NameLook {
  /** "shine" and "grad" paint a gradient clipped to the text; "colour" a plain colour. */
  kind: 'shine' | 'grad' | 'colour' | 'plain';
  style: string;
}

export function nameLook(extra: Pick<ProfileExtra, 'nameStyle' | 'nameColor'> | null): NameLook {
  const style = extra ? parseNameStyle(extra.nameStyle) : null;
  if (style?.kind === 'shine') {
    return { kind: 'shine', style: `background-image: linear-gradient(90deg, ${style.first}, ${style.second}, ${style.first}); background-size: 200% 100%;` };
  }
  if (style?.kind === 'grad') return { kind: 'grad', style: `background-image: linear-gradient(90deg, ${style.first}, ${style.second});` };
  if (extra && isColour(extra.nameColor)) return { kind: 'colour', style: `color: ${extra.nameColor};` };
  return { kind: 'plain', style: '' };
}

/** At most the first 1500 UTF-16 code units of the about text. */
export const shownAbout = (about: string) => about.slice(0, 1500);
