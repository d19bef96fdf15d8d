import { describe, expect, it } from 'vitest';
import { pressSends } from './composer-send';

const press = (mods: Partial<{ shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; isComposing: boolean }> = {}, key = 'Enter') => ({
  key, shiftKey: false, ctrlKey: false, metaKey: false, isComposing: false, ...mods,
});

describe('pressSends', () => {
  it.each([
    ['Enter', press(), true, false],
    ['Ctrl+Enter', press({ ctrlKey: true }), true, true],
    ['Cmd+Enter', press({ metaKey: true }), true, true],
    ['Shift+Enter', press({ shiftKey: true }), false, false],
    ['Enter while composing', press({ isComposing: true }), false, false],
    ['another key', press({}, 'a'), false, false],
  ])('%s', (_name, e, withEnter, withCtrl) => {
    expect(pressSends(e, 'enter')).toBe(withEnter);
    expect(pressSends(e, 'ctrl')).toBe(withCtrl);
  });
});
