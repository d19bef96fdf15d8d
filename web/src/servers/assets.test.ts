import { describe, expect, it } from 'vitest';
import { baseName, emojiNameFromText, emojiNameReady, trimUnderscores } from './assets';

describe('emojiNameFromText', () => {
  it.each([
    ['Pepe OK', 'pepe_ok'],
    ['Привет, мир!', 'privet_mir_'],
    ['щука-ёжик', 'schuka_ezhik'],
    ['объём', 'obem'],
    ['a  --  b', 'a_b'],
    ['x'.repeat(40), 'x'.repeat(32)],
    ['__', '_'],
  ])('%j', (text, wanted) => expect(emojiNameFromText(text)).toBe(wanted));
});

describe('emojiNameReady', () => {
  it.each([
    ['pepe_ok', true],
    ['_ok_', true],
    ['a', false],
    ['12', false],
    ['__', false],
    ['a1', true],
  ])('%j', (name, wanted) => expect(emojiNameReady(name)).toBe(wanted));
  it('trims underscores and extensions', () => {
    expect(trimUnderscores('__a_b__')).toBe('a_b');
    expect(baseName('cat.dance.gif')).toBe('cat.dance');
    expect(baseName('noext')).toBe('noext');
  });
});
