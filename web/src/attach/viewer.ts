// The image viewer's gestures without the page: zoom around the pointer and what a drag does.
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 4;
export const WHEEL_STEP = 1.15;
export const DOUBLE_ZOOM = 2.5;

export const clampZoom = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

export interface View {
  zoom: number;
  x: number;
  y: number;
}

/** The view zoomed to `zoom` keeping the point (px, py), measured from the image's centre, in place. */
export function zoomAround(view: View, zoom: number, px: number, py: number): View {
  const next = clampZoom(zoom);
  if (next === ZOOM_MIN) return { zoom: next, x: 0, y: 0 };
  const k = next / view.zoom;
  return { zoom: next, x: px - (px - view.x) * k, y: py - (py - view.y) * k };
}

/** One wheel step: up zooms in, down zooms out. */
export const wheelZoom = (zoom: number, deltaY: number): number => clampZoom(deltaY < 0 ? zoom * WHEEL_STEP : zoom / WHEEL_STEP);

/** A double click or tap toggles between 1 and 2.5. */
export const toggledZoom = (zoom: number): number => (zoom > ZOOM_MIN ? ZOOM_MIN : DOUBLE_ZOOM);

export type SwipeOutcome = 'close' | 'next' | 'previous' | null;

/** A drag of the unzoomed image: down closes, sideways turns the page. */
export function swipeOutcome(dx: number, dy: number, ms: number): SwipeOutcome {
  const quick = ms <= 250;
  if (Math.abs(dy) > Math.abs(dx)) return dy > 120 || (quick && dy > 40) ? 'close' : null;
  if (Math.abs(dx) > 70 || (quick && Math.abs(dx) > 30)) return dx < 0 ? 'next' : 'previous';
  return null;
}

/** The position line: "2 из 5" / "2 of 5", nothing for a single image. */
export const positionText = (index: number, count: number, of: string): string => (count > 1 ? `${index + 1} ${of} ${count}` : '');
