// Window operations of the page: guarded outside the shell, failures only logged.
import { getCurrentWindow, inShell, type ResizeEdge, type ShellWindow } from '../shell';

export interface WindowState {
  maximized: boolean;
  fullscreen: boolean;
  focused: boolean;
}

export const windowState: WindowState = $state({ maximized: false, fullscreen: false, focused: true });

let current: ShellWindow | null = null;
const win = () => (current ??= getCurrentWindow());

function guarded(op: (w: ShellWindow) => Promise<unknown>): void {
  if (!inShell()) return;
  op(win()).catch((err) => console.error('zorv-ui window:', err));
}

export const minimizeWindow = () => guarded((w) => w.minimize());
export const toggleMaximizeWindow = () => guarded((w) => w.toggleMaximize());
export const closeWindow = () => guarded((w) => w.close());
export const startResize = (edge: ResizeEdge) => guarded((w) => w.startResizeDragging(edge));
export const startDrag = () => guarded((w) => w.startDragging());
export const setWindowTitle = (text: string) => guarded((w) => w.setTitle(text));

function publish(state: WindowState, callback: (s: WindowState) => void, el: HTMLElement) {
  el.toggleAttribute('data-maximized', state.maximized);
  el.toggleAttribute('data-fullscreen', state.fullscreen);
  el.dataset.focused = String(state.focused);
  callback({ ...state });
}

export function watchWindow(callback: (s: WindowState) => void, el: HTMLElement = document.documentElement): () => void {
  const state: WindowState = { maximized: false, fullscreen: false, focused: true };
  if (!inShell()) {
    publish(state, callback, el);
    return () => {};
  }
  let stopped = false;
  const unlisteners: Array<() => void> = [];
  const read = async () => {
    const w = win();
    const [maximized, fullscreen] = await Promise.all([w.isMaximized(), w.isFullscreen().catch(() => false)]);
    state.maximized = maximized;
    state.fullscreen = fullscreen;
    publish(state, callback, el);
  };
  (async () => {
    try {
      await read();
      const w = win();
      const offs = await Promise.all([
        w.onResized(() => void read().catch((err) => console.error('zorv-ui window:', err))),
        w.onFocusChanged((focused) => {
          state.focused = focused;
          publish(state, callback, el);
        }),
      ]);
      if (stopped) offs.forEach((off) => off());
      else unlisteners.push(...offs);
    } catch (err) {
      console.error('zorv-ui window:', err);
      publish(state, callback, el);
    }
  })();
  return () => {
    stopped = true;
    for (const off of unlisteners.splice(0)) off();
  };
}

export function trackWindowState(): () => void {
  return watchWindow((s) => Object.assign(windowState, s));
}

/** The application logo: 512-unit square, gradient tile, speech bubble with three bars. */
export const appLogo =
  'data:image/svg+xml,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#7AA2F7"/><stop offset="1" stop-color="#A78BFA"/></linearGradient></defs><rect width="512" height="512" rx="112" fill="url(#g)"/><g fill="none" stroke="#0B1020" stroke-width="22" stroke-linecap="round" stroke-linejoin="round"><path d="M136 144h240a32 32 0 0 1 32 32v136a32 32 0 0 1-32 32H236l-72 56v-56h-28a32 32 0 0 1-32-32V176a32 32 0 0 1 32-32z"/><path d="M206 212v64M256 192v104M306 212v64"/></g></svg>',
  );
