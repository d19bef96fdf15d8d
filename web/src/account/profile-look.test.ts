import { describe, expect, it } from 'vitest';
import { EMPTY_EXTRA } from './profile-extra.svelte';
import { isColour, nameLook, ownCardBackground, parseNameStyle, popupBackground, shownAbout } from './profile-look';

describe('profile values', () => {
  it.each([
    ['#ABCDEF', true], ['#abc123', true], ['#abc', false], ['abcdef1', false], ['#ggggg0', false], ['', false],
  ])('colour %s → %s', (value, ok) => expect(isColour(value)).toBe(ok));

  it.each([
    ['shine:#fff000:#000fff', { kind: 'shine', first: '#fff000', second: '#000fff' }],
    ['grad:#f5b942:#e0457b', { kind: 'grad', first: '#f5b942', second: '#e0457b' }],
    ['shine:#fff000', null], ['glow:#fff000:#000fff', null], ['grad:#fff000:#000fff:', null], ['grad: #fff000:#000fff', null],
  ])('name style %s', (text, style) => expect(parseNameStyle(text)).toEqual(style));
});

describe('drawing a profile', () => {
  it('paints the card with the banner, else the accent gradient, else the surface or the user’s hue', () => {
    expect(ownCardBackground({ accent: '#5865f2' }, 'blob:b')).toBe('center / cover no-repeat url("blob:b")');
    expect(ownCardBackground({ accent: '#5865f2' }, null)).toBe('linear-gradient(140deg, #5865f2, color-mix(in srgb, #5865f2 45%, black))');
    expect(ownCardBackground({ accent: 'red' }, null)).toBe('var(--zorv-surface-2)');
    expect(popupBackground(null, null, 340)).toBe('linear-gradient(140deg, hsl(340 55% 52%), hsl(20 45% 34%))');
    expect(popupBackground({ accent: '#3fbf7f' }, null, 10)).toContain('#3fbf7f');
  });

  it('draws a name in its valid style, else its colour, else plainly', () => {
    const look = (nameStyle: string, nameColor: string) => nameLook({ ...EMPTY_EXTRA, nameStyle, nameColor });
    expect(look('shine:#111111:#222222', '#333333')).toEqual({
      kind: 'shine', style: 'background-image: linear-gradient(90deg, #111111, #222222, #111111); background-size: 200% 100%;',
    });
    expect(look('grad:#111111:#222222', '').style).toBe('background-image: linear-gradient(90deg, #111111, #222222);');
    expect(look('grad:#111111', '#333333')).toEqual({ kind: 'colour', style: 'color: #333333;' });
    expect(look('', 'blue')).toEqual({ kind: 'plain', style: '' });
    expect(nameLook(null).kind).toBe('plain');
  });

  it('shows at most 1500 code units of the about text', () => {
    expect(shownAbout('я'.repeat(2000))).toHaveLength(1500);
  });
});
