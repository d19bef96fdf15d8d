// The choices the profile style editor offers and how a name-style choice is saved.
import { parseNameStyle, type NameStyle } from './profile-look';
import type { ProfileExtra } from './profile-extra.svelte';

export const SWATCHES = ['#5865f2', '#9b59f5', '#e0457b', '#f5b942', '#3fbf7f', '#1fa2d6', '#ef4444', '#64748b'] as const;
export const NAME_PAIRS: ReadonlyArray<readonly [string, string]> = [
  ['#f5b942', '#e0457b'], ['#7aa2f7', '#c4a6ff'], ['#3fbf7f', '#1fa2d6'], ['#ef4444', '#f59e0b'],
  ['#e0457b', '#9b59f5'], ['#22d3ee', '#a3e635'], ['#ffffff', '#94a3b8'],
];
export const DEFAULT_ACCENT = '#5865f2';
export const DEFAULT_NAME_COLOUR = '#f5b942';

export type NameMode = 'colour' | 'grad' | 'shine';

/** The mode the editor opens in and its two colours. */
export function openingNameStyle(extra: Pick<ProfileExtra, 'nameStyle' | 'nameColor'>): { mode: NameMode; first: string; second: string } {
  const stored = parseNameStyle(extra.nameStyle);
  if (stored) return { mode: stored.kind, first: stored.first, second: stored.second };
  return { mode: extra.nameColor ? 'colour' : 'shine', first: NAME_PAIRS[0][0], second: NAME_PAIRS[0][1] };
}

/** A colour clears the style; a style clears the colour. */
export const colourPatch = (colour: string): Partial<ProfileExtra> => ({ nameColor: colour, nameStyle: '' });
export const stylePatch = (style: NameStyle): Partial<ProfileExtra> => ({ nameStyle: `${style.kind}:${style.first}:${style.second}`, nameColor: '' });

export const JOIN_SOUND_MAX_S = 3;

/** The trimmer's window held to 3 s: a longer one keeps its start. */
export const joinWindow = (start: number, end: number): [number, number] => [start, Math.min(end, start + JOIN_SOUND_MAX_S)];
