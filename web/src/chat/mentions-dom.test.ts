// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { markMentions } from './mentions-dom';

describe('mentions in formatted messages', () => {
  it('marks mentions in text but not in code or links, and mine apart', () => {
    const root = document.createElement('span');
    root.innerHTML = '<strong>hi @alice</strong> and @bob <code>@carol</code> <a href="https://x">@dave</a>';
    markMentions(root, '@alice:hs');
    const marked = [...root.querySelectorAll('.brelk-mention')].map((s) => [s.textContent, s.classList.contains('is-me')]);
    expect(marked).toEqual([
      ['@alice', true],
      ['@bob', false],
    ]);
    expect(root.textContent).toBe('hi @alice and @bob @carol @dave');
    markMentions(root, '@alice:hs');
    expect(root.querySelectorAll('.brelk-mention').length).toBe(2);
  });
});
