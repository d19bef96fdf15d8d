// What the open stream views of this window draw, per stream, for the stream information dialog.
export interface RenderFigures {
  width: number;
  height: number;
  frames: number;
  fps: number;
}

interface ViewCounter extends RenderFigures {
  windowStart: number;
  windowFrames: number;
}

const WINDOW_MS = 500;

export function createRenderStats(now: () => number = () => performance.now()) {
  const views = new Map<string, Map<number, ViewCounter>>();
  let nextView = 1;
  return {
    /** A new view of `sid`: its `drawn` counts each picture drawn, `close` forgets the view. */
    open(sid: string) {
      const id = nextView++;
      const counter: ViewCounter = { width: 0, height: 0, frames: 0, fps: 0, windowStart: now(), windowFrames: 0 };
      if (!views.has(sid)) views.set(sid, new Map());
      views.get(sid)!.set(id, counter);
      return {
        drawn(width: number, height: number) {
          counter.width = width;
          counter.height = height;
          counter.frames += 1;
          counter.windowFrames += 1;
          const t = now();
          if (t - counter.windowStart >= WINDOW_MS) {
            counter.fps = (counter.windowFrames * 1000) / (t - counter.windowStart);
            counter.windowStart = t;
            counter.windowFrames = 0;
          }
        },
        close() {
          const of = views.get(sid);
          of?.delete(id);
          if (of && of.size === 0) views.delete(sid);
        },
      };
    },
    of(sid: string): RenderFigures[] {
      return [...(views.get(sid)?.values() ?? [])].map(({ width, height, frames, fps }) => ({ width, height, frames, fps }));
    },
  };
}

export const renderStats = createRenderStats();
