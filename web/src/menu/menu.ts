// The page-wide context menu as data: at most one is open, in `panelState.menu`.
import { panelState } from '../stores/state.svelte';

export interface MenuSep {
  sep: true;
}
export interface MenuSlider {
  label: string;
  slider: { value: number; max: number; onchange: (value: number) => void };
}
export interface MenuSubEntry {
  label: string;
  icon?: string;
  hint?: string;
  checked?: boolean;
  danger?: boolean;
  disabled?: boolean;
  run?: () => void;
}
export interface MenuEntry extends MenuSubEntry {
  keep?: boolean;
  sub?: Array<MenuSep | MenuSubEntry>;
}
export type MenuItem = MenuSep | MenuSlider | MenuEntry;

export interface MenuReactions {
  quick: string[];
  mine: string[];
  pick: (emoji: string) => void;
  more: () => void;
}

export interface MenuRecord {
  x: number;
  y: number;
  items: MenuItem[];
  reactions?: MenuReactions;
}

export const isSep = (item: unknown): item is MenuSep => !!item && (item as MenuSep).sep === true;
export const isSlider = (item: MenuItem): item is MenuSlider => 'slider' in item && !!item.slider;

/** Drops separators that would stand first, last or next to another separator. */
export function cleanSeparators<T>(items: readonly T[]): T[] {
  const out: T[] = [];
  for (const item of items) {
    if (isSep(item) && (out.length === 0 || isSep(out[out.length - 1]))) continue;
    out.push(item);
  }
  while (out.length && isSep(out[out.length - 1])) out.pop();
  return out;
}

const EDGE = 6;

/** Keeps a box of the given size 6 px inside the window. */
export function clampMenu(x: number, y: number, width: number, height: number, winW: number, winH: number) {
  return {
    x: Math.max(EDGE, Math.min(x, winW - width - EDGE)),
    y: Math.max(EDGE, Math.min(y, winH - height - EDGE)),
  };
}

/** Where a submenu opens beside its entry. */
export function placeSubmenu(
  entry: { top: number },
  menu: { left: number; right: number },
  size: { width: number; height: number },
  winW: number,
  winH: number,
) {
  const left = menu.right + 230 > winW;
  let top = entry.top - 6;
  if (top + size.height > winH - 8) top = winH - 8 - size.height;
  top = Math.max(8, top);
  return { left, x: left ? menu.left - size.width : menu.right, y: top };
}

/** Quick emoji compare without the U+FE0F variation selector. */
export const sameEmoji = (a: string, b: string) => a.replace(/\uFE0F/g, '') === b.replace(/\uFE0F/g, '');

/** Opens a menu at the pointer; nothing opens when no item is left. */
export function openContextMenu(
  event: { preventDefault(): void; clientX: number; clientY: number },
  items: MenuItem[],
  reactions?: MenuReactions,
): void {
  event.preventDefault();
  const kept = cleanSeparators(items);
  if (kept.length === 0) return;
  panelState.profile = null;
  panelState.menu = { x: event.clientX, y: event.clientY, items: kept, reactions } satisfies MenuRecord;
}

export function closeMenu(): void {
  panelState.menu = null;
}
