// The page's own tooltips, one at a time: shown while the pointer rests on their element or the keyboard
// focus is on it, and gone as soon as the pointer leaves, the focus moves, the element is pressed, the
// window loses the focus, the page scrolls, Escape is pressed or a popover or dialog opens. A native
// `title` tip is the engine's and stays up as long as it likes, over whatever opens meanwhile.
const SHOW_AFTER_MS = 450;
const GAP = 6;

const hiders = new Set<() => void>();
let watching = false;

/** Hides every tooltip shown now; popovers, menus and dialogs call it when they open. */
export function hideTooltips(): void {
  for (const hide of [...hiders]) hide();
}

/** Registers a view's own tooltip with the page's: `hide` runs whenever tooltips must go. */
export function onHideTooltips(hide: () => void): () => void {
  watchPage();
  hiders.add(hide);
  return () => hiders.delete(hide);
}

function watchPage() {
  if (watching || typeof window === 'undefined') return;
  watching = true;
  window.addEventListener('blur', hideTooltips);
  window.addEventListener('scroll', hideTooltips, true);
  window.addEventListener('keydown', (e) => e.key === 'Escape' && hideTooltips(), true);
}

function place(tip: HTMLElement, anchor: DOMRect) {
  const width = tip.offsetWidth;
  const height = tip.offsetHeight;
  const left = Math.max(GAP, Math.min(anchor.left + anchor.width / 2 - width / 2, innerWidth - width - GAP));
  const below = anchor.bottom + GAP;
  const top = below + height + GAP <= innerHeight ? below : Math.max(GAP, anchor.top - height - GAP);
  tip.style.left = `${left}px`;
  tip.style.top = `${top}px`;
}

/** `use:tooltip={text}`: the element's tooltip; an empty text shows none. */
export function tooltip(node: HTMLElement, text: string) {
  let label = text;
  let tip: HTMLDivElement | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const hide = () => {
    clearTimeout(timer);
    tip?.remove();
    tip = null;
  };
  const show = () => {
    clearTimeout(timer);
    if (!label || tip || !node.isConnected) return;
    hideTooltips();
    tip = document.createElement('div');
    tip.className = 'zorv-tooltip';
    tip.setAttribute('role', 'tooltip');
    tip.textContent = label;
    document.body.appendChild(tip);
    place(tip, node.getBoundingClientRect());
  };
  const rest = () => {
    clearTimeout(timer);
    timer = setTimeout(show, SHOW_AFTER_MS);
  };
  const focused = () => {
    if (node.matches(':focus-visible')) show();
  };
  const stopWatching = onHideTooltips(hide);
  node.addEventListener('pointerenter', rest);
  node.addEventListener('pointerleave', hide);
  node.addEventListener('pointerdown', hide);
  node.addEventListener('focus', focused);
  node.addEventListener('blur', hide);

  return {
    update(next: string) {
      label = next;
      if (tip && !next) hide();
      else if (tip) tip.textContent = next;
    },
    destroy() {
      hide();
      stopWatching();
      node.removeEventListener('pointerenter', rest);
      node.removeEventListener('pointerleave', hide);
      node.removeEventListener('pointerdown', hide);
      node.removeEventListener('focus', focused);
      node.removeEventListener('blur', hide);
    },
  };
}
