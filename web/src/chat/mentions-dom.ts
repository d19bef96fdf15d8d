// Marks the mentions inside a formatted message's HTML the way plain text marks them: text outside
// code and links is cut at each mention, which gets a span of its own.
import { mentionIsMe, splitMentions } from './timeline';

export function markMentions(root: HTMLElement, me: string): void {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const texts: Text[] = [];
  while (walker.nextNode()) {
    const text = walker.currentNode as Text;
    if (!text.parentElement?.closest('code, pre, a, .brelk-mention')) texts.push(text);
  }
  for (const text of texts) {
    const parts = splitMentions(text.data);
    if (!parts.some((p) => p.mention)) continue;
    const pieces = parts.map((p) => {
      if (!p.mention) return root.ownerDocument.createTextNode(p.text);
      const span = root.ownerDocument.createElement('span');
      span.className = mentionIsMe(p.text, me) ? 'brelk-mention is-me' : 'brelk-mention';
      span.textContent = p.text;
      return span;
    });
    text.replaceWith(...pieces);
  }
}

/** The same as a Svelte action on the element that holds the HTML. */
export function mentions(node: HTMLElement, me: string) {
  markMentions(node, me);
  return { update: (next: string) => markMentions(node, next) };
}
