// Focus helpers of modal dialogs.
const FOCUSABLE =
  'button:not([disabled]), a[href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !(el as HTMLInputElement).hidden);
}

/** The element a dialog focuses first: a text input, a text area, a primary or danger button. */
export function initialFocus(root: HTMLElement): HTMLElement {
  const inputs = [...root.querySelectorAll<HTMLInputElement>('input')].filter(
    (i) => i.type !== 'hidden' && i.type !== 'checkbox' && i.type !== 'radio' && !i.disabled,
  );
  return (
    inputs[0] ??
    root.querySelector<HTMLElement>('textarea:not([disabled])') ??
    root.querySelector<HTMLElement>('.zorv-btn--primary:not([disabled])') ??
    root.querySelector<HTMLElement>('.zorv-btn--danger:not([disabled])') ??
    root
  );
}

/** Keeps Tab and Shift+Tab inside the root, wrapping at both ends. */
export function trapTab(root: HTMLElement, e: KeyboardEvent): void {
  const list = focusables(root);
  if (!list.length) {
    e.preventDefault();
    return;
  }
  const at = list.indexOf(document.activeElement as HTMLElement);
  const next = e.shiftKey ? (at <= 0 ? list.length - 1 : at - 1) : at === list.length - 1 || at < 0 ? 0 : at + 1;
  e.preventDefault();
  list[next].focus();
}
