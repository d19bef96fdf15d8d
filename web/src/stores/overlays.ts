// The page's stack of open dialogs. A dialog registers while it is open; the back action, and an
// Escape that no dialog handled itself (the focus may have fallen to the page when a button inside
// it went away), close the one opened last.

export interface OverlayStack {
  /** Puts a dialog on top under its name; the returned function takes it off again. */
  register(name: string, close: () => void): () => void;
  /** Closes the top dialog; false when none is open. */
  closeTop(): boolean;
  /** The names of the open dialogs, the top one last. */
  names(): string[];
}

export function createOverlayStack(): OverlayStack {
  const entries: Array<{ name: string; close: () => void }> = [];
  return {
    register(name, close) {
      const entry = { name, close };
      entries.push(entry);
      return () => {
        const at = entries.indexOf(entry);
        if (at >= 0) entries.splice(at, 1);
      };
    },
    closeTop() {
      const top = entries.pop();
      if (!top) return false;
      top.close();
      return true;
    },
    names: () => entries.map((e) => e.name),
  };
}

const pageOverlays = createOverlayStack();

export const registerOverlay = (name: string, close: () => void): (() => void) => pageOverlays.register(name, close);

/** The back key, the mouse's back button, or an Escape nobody took: closes the top dialog. */
export function closeOnBack(e: KeyboardEvent | MouseEvent, stack: OverlayStack = pageOverlays): boolean {
  if (e.defaultPrevented) return false;
  const back = e.type.startsWith('key')
    ? (e as KeyboardEvent).key === 'Escape' || (e as KeyboardEvent).key === 'BrowserBack'
    : (e as MouseEvent).button === 3;
  if (!back || !stack.closeTop()) return false;
  e.preventDefault();
  return true;
}
