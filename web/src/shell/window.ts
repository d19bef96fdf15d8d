// Window operations of the frameless windows, answered by the shell for the window
// whose page sent them.
import { invoke, type Unlisten } from './transport';

export type ResizeEdge =
  | 'North' | 'South' | 'East' | 'West'
  | 'NorthWest' | 'NorthEast' | 'SouthWest' | 'SouthEast';

export interface ShellWindow {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startResizeDragging(edge: ResizeEdge): Promise<void>;
  startDragging(): Promise<void>;
  setTitle(title: string): Promise<void>;
  isMaximized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  onResized(handler: () => void): Promise<Unlisten>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten>;
}

const done = async (p: Promise<unknown>) => {
  await p;
};
const win = (op: string, args?: Record<string, unknown>) => invoke(`plugin:window|${op}`, args);

/** Listens to a page event; the web view follows its window's size and focus. */
function domListen(events: string[], handler: () => void): Promise<Unlisten> {
  for (const e of events) addEventListener(e, handler);
  return Promise.resolve(() => {
    for (const e of events) removeEventListener(e, handler);
  });
}

const shellWindow: ShellWindow = {
  minimize: () => done(win('minimize')),
  toggleMaximize: () => done(win('toggle_maximize')),
  close: () => done(win('close')),
  startResizeDragging: (edge) => done(win('start_resize_dragging', { value: edge })),
  startDragging: () => done(win('start_dragging')),
  setTitle: (title) => done(win('set_title', { value: title })),
  isMaximized: async () => Boolean(await win('is_maximized')),
  isFullscreen: async () => Boolean(await win('is_fullscreen')),
  onResized: (handler) => domListen(['resize'], handler),
  onFocusChanged: (handler) => domListen(['focus', 'blur'], () => handler(document.hasFocus())),
};

export function getCurrentWindow(): ShellWindow {
  return shellWindow;
}
