import { describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { keyLabel, keyNameOf, mouseNameOf } from './ptt';

setLang('en');

describe('push-to-transmit keys', () => {
  it.each([
    ['KeyV', 'KeyV'],
    ['F9', 'F9'],
    ['Escape', null],
    ['MetaLeft', null],
    ['', null],
  ])('the key %s is named %s', (code, name) => {
    expect(keyNameOf({ code })).toBe(name);
  });

  it('takes the middle and thumb buttons only', () => {
    expect([0, 1, 2, 3, 4].map((button) => mouseNameOf({ button }))).toEqual([null, 'Mouse3', null, 'Mouse4', 'Mouse5']);
  });

  it.each([
    ['Mouse4', 'Mouse 4'],
    ['KeyV', 'V'],
    ['Digit1', '1'],
    ['Numpad7', 'Num 7'],
    ['ControlRight', 'Ctrl right'],
    ['ShiftLeft', 'Shift'],
    ['F13', 'F13'],
  ])('shows %s as %s', (name, label) => {
    expect(keyLabel(name)).toBe(label);
  });
});
