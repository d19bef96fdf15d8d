// The camera's page rules: how a camera is named to the back end, what the camera button does, and how a
// failed turn-on reads. Pure functions, so the views stay thin.

import type { CameraEntry } from '../bridge/records';

export interface CameraChoice {
  /** What the page sends and stores: the name, or the id when another camera has the same name. */
  value: string;
  name: string;
}

/** The listed cameras as the page offers them; a broken list offers none. */
export function cameraChoices(list: unknown): CameraChoice[] {
  const cameras = Array.isArray(list)
    ? list.filter((c): c is CameraEntry => typeof c?.id === 'string' && typeof c?.name === 'string')
    : [];
  return cameras.map((camera) => {
    const shared = cameras.filter((other) => other.name === camera.name).length > 1;
    return { value: shared ? camera.id : camera.name, name: camera.name };
  });
}

export type CameraPress = 'off' | 'prompt' | 'on';

/** The camera button: off when on, else the preview prompt when asked for, else on. */
export function cameraPress(on: boolean, previewFirst: boolean): CameraPress {
  if (on) return 'off';
  return previewFirst ? 'prompt' : 'on';
}

const OWN_SENTENCES = ['Камера', 'Windows', 'macOS', 'Нет доступа'];

/** A failed turn-on: the back end's own sentences as they are, anything else after a prefix. */
export function cameraErrorText(error: string, lang: 'ru' | 'en'): string {
  if (OWN_SENTENCES.some((start) => error.startsWith(start))) return error;
  return (lang === 'en' ? 'Camera didn’t start: ' : 'Камера не включилась: ') + error;
}

/** How long a turn-on failure stays on screen. */
export const CAMERA_ERROR_MS = 12_000;
