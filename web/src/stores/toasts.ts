import { BANNER_HIDE_MS, toastState, type ToastAction, type ToastKind } from './state.svelte';
import { readJson, writeLocal } from './storage';

let nextId = 1;
const timers = new Map<number, ReturnType<typeof setTimeout>>();

export interface ToastOptions {
  key?: string;
  ttl?: number;
  actions?: ToastAction[];
  details?: string;
  /** Not shown while a toast with this key stands: that one already told the news this is part of. */
  yieldsTo?: string;
}

/** The key of the toast that says the user joined a server; the rooms the join brings yield to it. */
export const SERVER_JOINED_TOAST = 'server-joined';

/** Takes every toast with the key off the screen. */
export function dismissKeyed(key: string): void {
  for (const t of toastState.toasts.filter((t) => t.key === key)) dismissToast(t.id);
}

export function dismissToast(id: number): void {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
  toastState.toasts = toastState.toasts.filter((t) => t.id !== id);
}

export function showToast(kind: ToastKind, text: string, opts: ToastOptions = {}): number {
  if (opts.yieldsTo !== undefined && toastState.toasts.some((t) => t.key === opts.yieldsTo)) return 0;
  if (opts.key !== undefined) dismissKeyed(opts.key);
  const id = nextId++;
  const actions = opts.actions ?? [];
  const toast = { id, kind, text, actions, key: opts.key, details: opts.details };
  const kept = toastState.toasts.slice(-3);
  for (const gone of toastState.toasts.slice(0, -3)) dismissToast(gone.id);
  toastState.toasts = [...kept, toast];
  const ttl = opts.ttl ?? (actions.length ? 9000 : kind === 'error' ? 8000 : 4500);
  if (ttl > 0) timers.set(id, setTimeout(() => dismissToast(id), ttl));
  return id;
}

/** Runs a toast's action, then dismisses the toast. */
export function runToastAction(id: number, action: ToastAction): void {
  try {
    action.run();
  } finally {
    dismissToast(id);
  }
}

export function hideBanner(key: string, now: number = Date.now()): void {
  toastState.hidden = { ...toastState.hidden, [key]: true };
  const stored = readJson<Record<string, number>>('brelk.bannersHidden', {});
  const map = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  map[key] = now;
  writeLocal('brelk.bannersHidden', JSON.stringify(map));
}

export { BANNER_HIDE_MS };
