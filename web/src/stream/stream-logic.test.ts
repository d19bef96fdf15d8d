import { describe, expect, it, vi } from 'vitest';
import { createFrameQueue } from './frame-queue';
import { createRenderStats } from './render-stats';
import { cameraTileOptions, optionsKey, startWatch, viewOptions, type WatchCommands } from './watch-options';
import { clampZoom, followStep, panBy, pictureRect, unzoomed, wheelFactor, zoomAt } from './zoom';

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('watch options', () => {
  it.each([
    ['mini', false, 'low/480/8'],
    ['large', false, 'high/0/60'],
    ['mini', true, 'low/480/1'],
    ['large', true, 'high/0/1'],
  ] as const)('a %s view (hidden %s) asks for %s', (form, hidden, key) => {
    expect(optionsKey(viewOptions(form, hidden))).toBe(key);
  });

  it.each([
    [419, false, 1, 'low/640/15'],
    [419, true, 2, 'high/838/30'],
    [420, false, 1, 'high/420/30'],
    [900, false, 2, 'high/1280/30'],
    [0, true, 1, 'high/1280/30'],
  ])('a camera tile %i px wide (big %s, ratio %i) asks for %s', (width, big, ratio, key) => {
    expect(optionsKey(cameraTileOptions(width, big, ratio))).toBe(key);
  });
});

function fakeCommands(answer: Promise<number>) {
  const sent: string[] = [];
  const commands: WatchCommands = {
    watch: vi.fn(() => answer),
    setWatch: vi.fn(async (id, o) => void sent.push(`set ${id} ${optionsKey(o)}`)),
    unwatch: vi.fn(async (id) => void sent.push(`unwatch ${id}`)),
  };
  return { commands, sent };
}

describe('a view’s watch', () => {
  it('sends a change only when the options’ text changes, and stops once', async () => {
    const { commands, sent } = fakeCommands(Promise.resolve(7));
    const watch = startWatch(commands, 'TR_a', viewOptions('mini', false), () => {});
    await settle();
    watch.update(viewOptions('mini', false));
    watch.update(viewOptions('mini', true));
    watch.update(viewOptions('mini', true));
    watch.update(viewOptions('mini', false));
    watch.stop();
    watch.stop();
    expect(sent).toEqual(['set 7 low/480/1', 'set 7 low/480/8', 'unwatch 7']);
  });

  it('a view gone before the answer unwatches the answered id at once', async () => {
    let answer!: (id: number) => void;
    const { commands, sent } = fakeCommands(new Promise((r) => (answer = r)));
    const watch = startWatch(commands, 'TR_a', viewOptions('large', false), () => {});
    watch.stop();
    answer(3);
    await settle();
    expect(sent).toEqual(['unwatch 3']);
  });

  it('a change made while waiting for the answer is sent once it comes', async () => {
    let answer!: (id: number) => void;
    const { commands, sent } = fakeCommands(new Promise((r) => (answer = r)));
    const watch = startWatch(commands, 'TR_a', viewOptions('large', false), () => {});
    watch.update(viewOptions('large', true));
    answer(4);
    await settle();
    expect(sent).toEqual(['set 4 high/0/1']);
  });
});

describe('the frame queue', () => {
  it('draws the newest picture and skips those that arrived while decoding', async () => {
    const pending: Array<() => void> = [];
    const drawn: number[] = [];
    const queue = createFrameQueue(
      (image: Blob) => new Promise<number>((resolve) => pending.push(() => resolve(image.size))),
      (n) => drawn.push(n),
    );
    for (let n = 1; n <= 4; n++) queue.push(new Blob([new Uint8Array(n)]), 1, 1);
    pending.shift()!();
    await settle();
    pending.shift()!();
    await settle();
    expect(drawn).toEqual([1, 4]);
    expect(pending).toHaveLength(0);
  });

  it('draws nothing once stopped', async () => {
    const drawn: number[] = [];
    const queue = createFrameQueue(async (image: Blob) => image.size, (n) => drawn.push(n));
    queue.stop();
    queue.push(new Blob([new Uint8Array(2)]), 1, 1);
    await settle();
    expect(drawn).toEqual([]);
  });
});

describe('zoom', () => {
  const fit = { viewW: 800, viewH: 450, picW: 1920, picH: 1080 };

  it('stays between 1 and 8, centred and fixed at zoom 1', () => {
    expect(clampZoom({ zoom: 20, fx: 0.5, fy: 0.5 }, fit).zoom).toBe(8);
    expect(clampZoom({ zoom: 0.2, fx: 0.1, fy: 0.9 }, fit)).toEqual(unzoomed());
    expect(panBy(unzoomed(), 300, 200, fit)).toEqual(unzoomed());
  });

  it('zooming keeps the point under the pointer and the picture covers the view', () => {
    const z = zoomAt(unzoomed(), 4, 600, 300, fit);
    expect(z.zoom).toBe(4);
    const before = pictureRect(unzoomed(), fit);
    const after = pictureRect(z, fit);
    const u = (600 - before.x) / before.w;
    expect((600 - after.x) / after.w).toBeCloseTo(u, 6);
    const far = panBy(z, -100000, -100000, fit);
    const rect = pictureRect(far, fit);
    expect(rect.x + rect.w).toBeCloseTo(800, 6);
    expect(rect.y + rect.h).toBeCloseTo(450, 6);
  });

  it('the wheel zooms in upwards, finer lines and pinches', () => {
    expect(wheelFactor(-100, 0, false)).toBeCloseTo(Math.exp(0.22), 9);
    expect(wheelFactor(-1, 1, false)).toBeCloseTo(Math.exp(16 * 0.0022), 9);
    expect(wheelFactor(10, 0, true)).toBeCloseTo(Math.exp(-0.1), 9);
  });

  it('the shown zoom follows by 32 % and lands exactly', () => {
    let shown = unzoomed();
    const target = clampZoom({ zoom: 3, fx: 0.6, fy: 0.4 }, fit);
    shown = followStep(shown, target, fit);
    expect(shown.zoom).toBeCloseTo(1 + 2 * 0.32, 9);
    for (let i = 0; i < 60; i++) shown = followStep(shown, target, fit);
    expect(shown).toEqual(target);
  });
});

describe('render statistics', () => {
  it('counts each view’s pictures with a rate over half a second and forgets closed views', () => {
    let t = 0;
    const stats = createRenderStats(() => t);
    const a = stats.open('TR_a');
    stats.open('TR_b');
    for (let i = 0; i < 10; i++) {
      t += 50;
      a.drawn(640, 360);
    }
    expect(stats.of('TR_a')).toEqual([{ width: 640, height: 360, frames: 10, fps: 20 }]);
    a.close();
    expect(stats.of('TR_a')).toEqual([]);
    expect(stats.of('TR_b')).toHaveLength(1);
  });
});
