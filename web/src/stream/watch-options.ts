// What a stream view asks of the back end's watch, and a watch that sends only real changes.
import type { FrameHandler } from '../bridge/frame-pull';

export type Quality = 'low' | 'medium' | 'high';
export type ViewForm = 'mini' | 'large';

export interface WatchOpts {
  quality: Quality;
  maxWidth: number;
  fps: number;
}

const MINI: WatchOpts = { quality: 'low', maxWidth: 480, fps: 8 };
const LARGE: WatchOpts = { quality: 'high', maxWidth: 0, fps: 60 };

/** A tile asks for thumbnails, a large view (full view, full screen, pop-out) for the full frame; a
 * hidden page for one picture a second. */
export function viewOptions(form: ViewForm, hidden: boolean): WatchOpts {
  const base = form === 'mini' ? MINI : LARGE;
  return hidden ? { ...base, fps: 1 } : { ...base };
}

export const optionsKey = (o: WatchOpts): string => `${o.quality}/${o.maxWidth}/${o.fps}`;

/** A camera tile: thumbnails while narrow, otherwise its own width in device pixels (at most 1280). */
export function cameraTileOptions(width: number, big: boolean, pixelRatio: number): WatchOpts {
  if (width < 420 && !big) return { quality: 'low', maxWidth: 640, fps: 15 };
  const device = Math.round(width * pixelRatio);
  return { quality: 'high', maxWidth: device > 0 ? Math.min(1280, device) : 1280, fps: 30 };
}

export interface WatchCommands {
  watch(sid: string, opts: WatchOpts, onFrame: FrameHandler, onEnd: () => void): Promise<number>;
  setWatch(id: number, opts: WatchOpts): Promise<void>;
  unwatch(id: number): Promise<void>;
}

/** One view's watch of one stream: started at once, changed only when the options' text changes,
 * and stopped exactly once — also when the view goes before the back end answered. `onEnd` hears that
 * the stream itself ended while watched. */
export function startWatch(
  commands: WatchCommands, sid: string, opts: WatchOpts, onFrame: FrameHandler,
  onError: (e: unknown) => void = () => {}, onEnd: () => void = () => {},
) {
  let id: number | null = null;
  let stopped = false;
  let sentKey = optionsKey(opts);
  let wanted = opts;
  const ended = () => {
    if (!stopped) onEnd();
  };
  commands.watch(sid, opts, onFrame, ended).then(
    (answer) => {
      if (stopped) {
        void commands.unwatch(answer).catch(() => {});
        return;
      }
      id = answer;
      if (optionsKey(wanted) !== sentKey) update(wanted);
    },
    (e) => {
      if (!stopped) onError(e);
    },
  );
  function update(next: WatchOpts) {
    wanted = next;
    if (stopped || id === null) return;
    const key = optionsKey(next);
    if (key === sentKey) return;
    sentKey = key;
    void commands.setWatch(id, next).catch(() => {});
  }
  return {
    update,
    stop() {
      if (stopped) return;
      stopped = true;
      if (id !== null) void commands.unwatch(id).catch(() => {});
    },
    get id() {
      return id;
    },
  };
}
