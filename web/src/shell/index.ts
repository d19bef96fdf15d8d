export * from './transport';
export { getCurrentWindow, type ShellWindow, type ResizeEdge } from './window';
export { getVersion } from './app';
