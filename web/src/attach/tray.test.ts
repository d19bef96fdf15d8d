import { describe, expect, it } from 'vitest';
import { panelSizeText } from './sizes';
import { albumIdFor, longTextFileName, pastedFileName, planAdd, sendBatch, tooBigText, type TrayFile, type TrayItem } from './tray';
import { fitWithin, hasTransparency, jpegName, keepPhoto } from './compress';

const file = (name: string, size = 10, type = 'application/pdf'): TrayFile => ({ name, size, type });

describe('sizes', () => {
  it('reads panel sizes in bytes, whole kilobytes or megabytes', () => {
    expect([10, 1024, 1500, 1024 * 1024 * 2.25].map((b) => panelSizeText(b, 'en'))).toEqual(['10 B', '1 KB', '1 KB', '2.3 MB']);
    expect(panelSizeText(1024 * 1024 * 2.25, 'ru')).toBe('2,3 МБ');
  });
});

describe('planAdd', () => {
  it('takes ten of eleven files, then reports the full tray', () => {
    const files = Array.from({ length: 11 }, (_, i) => file(`f${i}`));
    const plan = planAdd(files, 0, 0);
    expect(plan.accepted.map((f) => f.name)).toEqual(files.slice(0, 10).map((f) => f.name));
    expect(plan.full).toBe(true);
  });

  it('skips files over the limit without counting them', () => {
    const files = [file('big', 101), ...Array.from({ length: 10 }, (_, i) => file(`f${i}`, 100))];
    const plan = planAdd(files, 0, 100);
    expect(plan.tooBig.map((f) => f.name)).toEqual(['big']);
    expect(plan.accepted).toHaveLength(10);
    expect(plan.full).toBe(false);
  });

  it('counts what the tray already holds and ignores an unknown limit', () => {
    expect(planAdd([file('a', 1e12), file('b')], 9, 0)).toMatchObject({ accepted: [{ name: 'a' }], full: true });
  });

  it('words the too-big toast in both languages', () => {
    expect(tooBigText(file('x.mp4', 30 * 1024 * 1024), 12 * 1024 * 1024, 'ru')).toBe('«x.mp4» — 30 МБ: слишком большой. Можно до 12 МБ.');
    expect(tooBigText(file('x.mp4', 30 * 1024 * 1024), 12 * 1024 * 1024, 'en')).toBe('“x.mp4” is 30 MB — too big. The limit is 12 MB.');
  });
});

describe('pasted names', () => {
  const now = new Date(2026, 0, 2, 3, 4, 5);
  it.each([
    [{ name: '', type: 'image/jpeg' }, 'снимок-2026-01-02-030405.jpg', 'image/jpeg'],
    [{ name: 'image.png', type: 'image/png' }, 'снимок-2026-01-02-030405.png', 'image/png'],
    [{ name: 'image.jpg', type: '' }, 'снимок-2026-01-02-030405.png', 'image/png'],
    [{ name: 'holiday.png', type: 'image/png' }, 'holiday.png', 'image/png'],
  ])('%o', (pasted, name, type) => {
    expect(pastedFileName(pasted, now, 'ru')).toEqual({ name, type });
  });

  it('names long texts and English screenshots', () => {
    expect(longTextFileName(now, 'ru')).toBe('текст-2026-01-02-03-04.txt');
    expect(pastedFileName({ type: 'image/webp' }, now, 'en').name).toBe('screenshot-2026-01-02-030405.webp');
  });
});

describe('albums of a batch', () => {
  it('gives an id only to batches with two images or more', () => {
    expect(albumIdFor([file('a', 1, 'image/png'), file('b')])).toBeNull();
    const id = albumIdFor([file('a', 1, 'image/png'), file('b', 1, 'image/jpeg')]);
    expect(id).toMatch(/^[0-9a-z]{10}$/);
  });
});

describe('sendBatch', () => {
  const item = (id: number, f: TrayFile, spoiler = false): TrayItem => ({ id, file: f, preview: '', spoiler });
  const deps = (fail?: string) => {
    const calls: { name: string; extra: unknown; reply: string | null }[] = [];
    return {
      calls,
      compress: async (f: TrayFile) => (f.size > 1000 ? { ...f, name: jpegName(f.name), type: 'image/jpeg', size: 500 } : f),
      rename: (f: TrayFile, name: string) => ({ ...f, name }),
      sendFile: async (f: TrayFile, extra: Record<string, unknown> | null, reply: string | null) => {
        if (f.name === fail) throw new Error('network');
        calls.push({ name: f.name, extra, reply });
      },
    };
  };

  it('sends two photos as one album and a PDF without, the reply on the first only', async () => {
    const d = deps();
    const items = [item(1, file('a.png', 5000, 'image/png')), item(2, file('b.pdf')), item(3, file('c.jpg', 10, 'image/jpeg'), true)];
    const result = await sendBatch(items, { compress: true, replyTo: '$r', random: () => 0.5 }, d);
    expect(result).toEqual({ sent: 3, left: [], error: null });
    expect(d.calls).toEqual([
      { name: 'a.jpg', extra: { album: 'iiiiiiiiii' }, reply: '$r' },
      { name: 'b.pdf', extra: null, reply: null },
      { name: 'SPOILER_c.jpg', extra: { album: 'iiiiiiiiii' }, reply: null },
    ]);
  });

  it('keeps an existing spoiler prefix and leaves photos alone with compression off', async () => {
    const d = deps();
    await sendBatch([item(1, file('SPOILER_a.png', 5000, 'image/png'), true)], { compress: false, replyTo: null }, d);
    expect(d.calls).toEqual([{ name: 'SPOILER_a.png', extra: null, reply: null }]);
  });

  it('stops at a failure and hands back that file and the rest', async () => {
    const d = deps('b.pdf');
    const items = [item(1, file('a.pdf')), item(2, file('b.pdf')), item(3, file('c.pdf'))];
    const result = await sendBatch(items, { compress: true, replyTo: '$r' }, d);
    expect(result.sent).toBe(1);
    expect(result.left.map((i) => i.id)).toEqual([2, 3]);
    expect(String(result.error)).toContain('network');
  });

  it('sends nothing after a failing first file', async () => {
    const d = deps('a.pdf');
    const result = await sendBatch([item(1, file('a.pdf')), item(2, file('b.pdf'))], { compress: true, replyTo: '$r' }, d);
    expect(result.left).toHaveLength(2);
    expect(d.calls).toEqual([]);
  });
});

describe('photo compression decisions', () => {
  const facts = (type: string, size: number, side: number, transparent = false) => ({ type, size, width: side, height: side / 2, transparent: () => transparent });
  it.each([
    ['a 900 KB JPEG of 2000 px stays', facts('image/jpeg', 900_000, 2000), true],
    ['a 3 MB JPEG is re-encoded', facts('image/jpeg', 3_000_000, 2000), false],
    ['a small JPEG over 2560 px is re-encoded', facts('image/jpeg', 500_000, 3000), false],
    ['a PNG under 1.5 MB stays', facts('image/png', 1_400_000, 5000), true],
    ['a big transparent PNG stays', facts('image/png', 9_000_000, 5000, true), true],
    ['a big opaque PNG is re-encoded', facts('image/png', 9_000_000, 5000), false],
  ])('%s', (_, f, kept) => {
    expect(keepPhoto(f)).toBe(kept);
  });

  it('scales the longer side to 2560, never up', () => {
    expect(fitWithin(5120, 2880, 2560)).toEqual({ width: 2560, height: 1440 });
    expect(fitWithin(100, 50, 2560)).toEqual({ width: 100, height: 50 });
    expect(fitWithin(10000, 1, 2560)).toEqual({ width: 2560, height: 1 });
  });

  it('finds transparency and renames to .jpg', () => {
    expect(hasTransparency([0, 0, 0, 255, 0, 0, 0, 249])).toBe(true);
    expect(hasTransparency([0, 0, 0, 255, 0, 0, 0, 250])).toBe(false);
    expect([jpegName('a.png'), jpegName('a.b.heic'), jpegName('noext')]).toEqual(['a.jpg', 'a.b.jpg', 'noext.jpg']);
  });
});
