// Zoom and pan of a stream view. The focus is the point of the picture (0..1 on each axis) shown at the
// view's centre; the picture is first fitted into the view, then scaled by the zoom.
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 8;

export interface Zoom {
  zoom: number;
  fx: number;
  fy: number;
}

export interface Fit {
  viewW: number;
  viewH: number;
  picW: number;
  picH: number;
}

export const unzoomed = (): Zoom => ({ zoom: 1, fx: 0.5, fy: 0.5 });

/** The fitted picture's size in view pixels at zoom 1. */
export function fitted({ viewW, viewH, picW, picH }: Fit): { w: number; h: number } {
  if (picW <= 0 || picH <= 0 || viewW <= 0 || viewH <= 0) return { w: viewW, h: viewH };
  const scale = Math.min(viewW / picW, viewH / picH);
  return { w: picW * scale, h: picH * scale };
}

function clampAxis(focus: number, view: number, size: number): number {
  const shown = size > 0 ? view / size : 1; // the part of the picture the view shows
  if (shown >= 1) return 0.5;
  return Math.min(1 - shown / 2, Math.max(shown / 2, focus));
}

/** Zoom between 1 and 8; the focus kept so that a picture larger than the view covers it. */
export function clampZoom(z: Zoom, fit: Fit): Zoom {
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Number.isFinite(z.zoom) ? z.zoom : 1));
  const { w, h } = fitted(fit);
  return { zoom, fx: clampAxis(z.fx, fit.viewW, w * zoom), fy: clampAxis(z.fy, fit.viewH, h * zoom) };
}

/** Zooms by `factor` keeping the picture point under (mx, my) in place. */
export function zoomAt(z: Zoom, factor: number, mx: number, my: number, fit: Fit): Zoom {
  const { w, h } = fitted(fit);
  const next = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z.zoom * factor));
  const dx = mx - fit.viewW / 2;
  const dy = my - fit.viewH / 2;
  const px = z.fx + dx / (w * z.zoom);
  const py = z.fy + dy / (h * z.zoom);
  return clampZoom({ zoom: next, fx: px - dx / (w * next), fy: py - dy / (h * next) }, fit);
}

/** Pans by a drag of (dx, dy) view pixels. */
export function panBy(z: Zoom, dx: number, dy: number, fit: Fit): Zoom {
  const { w, h } = fitted(fit);
  return clampZoom({ zoom: z.zoom, fx: z.fx - dx / (w * z.zoom), fy: z.fy - dy / (h * z.zoom) }, fit);
}

/** The wheel's zoom factor: pixels (a line counts 16), finer with Ctrl (trackpad pinches). */
export function wheelFactor(deltaY: number, deltaMode: number, ctrl: boolean): number {
  const pixels = deltaMode === 1 ? deltaY * 16 : deltaY;
  return Math.exp(-pixels * (ctrl ? 0.01 : 0.0022));
}

/** One animation frame of the shown zoom following its target: 32 % of the way, then exactly there. */
export function followStep(shown: Zoom, target: Zoom, fit: Fit): Zoom {
  const { w, h } = fitted(fit);
  const next = {
    zoom: shown.zoom + (target.zoom - shown.zoom) * 0.32,
    fx: shown.fx + (target.fx - shown.fx) * 0.32,
    fy: shown.fy + (target.fy - shown.fy) * 0.32,
  };
  const near =
    Math.abs(next.zoom - target.zoom) < 0.002 &&
    Math.abs((next.fx - target.fx) * w * next.zoom) < 0.3 &&
    Math.abs((next.fy - target.fy) * h * next.zoom) < 0.3;
  return near ? { ...target } : next;
}

/** Where the picture is drawn in the view: its rectangle in view pixels. */
export function pictureRect(z: Zoom, fit: Fit): { x: number; y: number; w: number; h: number } {
  const { w, h } = fitted(fit);
  const sw = w * z.zoom;
  const sh = h * z.zoom;
  return { x: fit.viewW / 2 - z.fx * sw, y: fit.viewH / 2 - z.fy * sh, w: sw, h: sh };
}
