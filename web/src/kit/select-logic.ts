// Placement and keyboard logic of the select list, kept apart from the markup.
export interface Rect {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

export interface Placement {
  up: boolean;
  top: number;
  left: number;
  maxHeight: number;
  minWidth: number;
}

export function placeList(control: Rect, count: number, winW: number, winH: number): Placement {
  const wanted = Math.min(320, 32 * count + 10);
  const below = winH - control.bottom - 8;
  const above = control.top - 8;
  const up = below < wanted && above > below;
  const maxHeight = Math.max(120, Math.min(320, (up ? above : below) - 4));
  const minWidth = Math.max(control.width, 180);
  const left = Math.min(control.left, winW - minWidth - 8);
  const top = up ? control.top - Math.min(wanted, maxHeight) - 4 : control.bottom + 4;
  return { up, top, left, maxHeight, minWidth };
}

export interface Choice {
  label: string;
  disabled?: boolean;
}

/** The next enabled option from `active` in steps of `delta`, cyclically. */
export function stepActive(options: Choice[], active: number, delta: number): number {
  const n = options.length;
  for (let i = 1; i <= n; i++) {
    const at = (((active + delta * i) % n) + n) % n;
    if (!options[at].disabled) return at;
  }
  return active;
}

export function firstEnabled(options: Choice[]): number {
  return options.findIndex((o) => !o.disabled);
}

export function lastEnabled(options: Choice[]): number {
  for (let i = options.length - 1; i >= 0; i--) if (!options[i].disabled) return i;
  return -1;
}

/** Type-ahead: the next enabled option after the active one whose label begins with `ch`. */
export function typeAhead(options: Choice[], active: number, ch: string): number {
  const n = options.length;
  const c = ch.toLowerCase();
  for (let i = 1; i <= n; i++) {
    const at = (active + i) % n;
    const o = options[at];
    if (!o.disabled && o.label.toLowerCase().startsWith(c)) return at;
  }
  return active;
}
