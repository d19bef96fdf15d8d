// Window operations of the frameless windows. The shell answers these commands for
// the window whose page sent them.
import { invoke, listen, type Unlisten } from './transport';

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

const windowState = async () =>
  (await invoke('shell_window_state')) as { maximized?: boolean; fullscreen?: boolean } | null;

const shellWindow: ShellWindow = {
  minimize: () => done(invoke('shell_window_minimize')),
  toggleMaximize: () => done(invoke('shell_window_toggle_maximize')),
  close: () => done(invoke('shell_window_close')),
  startResizeDragging: (edge) => done(invoke('shell_window_start_resize', { edge })),
  startDragging: () => done(invoke('shell_window_start_drag')),
  setTitle: (title) => done(invoke('shell_window_set_title', { title })),
  isMaximized: async () => Boolean((await windowState())?.maximized),
  isFullscreen: async () => Boolean((await windowState())?.fullscreen),
  onResized: (handler) => listen('shell://resized', () => handler()),
  onFocusChanged: (handler) => listen('shell://focus-changed', (p) => handler(Boolean(p))),
};

export function getCurrentWindow(): ShellWindow {
  return shellWindow;
}
