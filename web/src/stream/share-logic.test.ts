import { describe, expect, it } from 'vitest';
import { localize, setLang } from '../lib/lang.svelte';
import { countText, modeLimits, modeOf, qualityFromPrefs, qualitySummary, startArguments } from './share-settings';
import { createSourceLists, LIST_KEEP_MS, preselect, type Source } from './sources';
import { infoSections, isShareStats, joined, num, type ShareStats } from './stream-info';

describe('stream modes', () => {
  it.each([
    [{}, 'custom'],
    [{ text: true }, 'text'],
    [{ mode: 'game', text: true }, 'game'],
    [{ mode: 'odd' }, 'custom'],
  ])('%j is the %s mode', (p, mode) => expect(modeOf(p)).toBe(mode));

  it('games ask for 1440 at 60, the screen share the source at 15 for text, custom its own', () => {
    expect(modeLimits('game', {})).toEqual({ maxHeight: 1440, fps: 60, text: false });
    expect(modeLimits('text', {})).toEqual({ maxHeight: 0, fps: 15, text: true });
    expect(modeLimits('custom', { res: 'source', fps: 30 })).toEqual({ maxHeight: 0, fps: 30, text: false });
    expect(modeLimits('custom', {})).toEqual({ maxHeight: 1080, fps: 60, text: false });
  });

  it('a start names the source, the tab and the sound only when application sound exists', () => {
    expect(startArguments({ id: 7, title: '' }, true, 'text', {}, true, true, true)).toEqual({
      sourceId: 7, window: true, fps: 15, maxHeight: 0, title: 'Экран', text: true, audio: true,
    });
    expect(startArguments({ id: 2, title: 'Editor' }, false, 'game', {}, true, false, false)).toMatchObject({
      title: 'Editor', fps: 60, maxHeight: 1440, audio: false,
    });
  });

  it('a quality change caps the text mode at 30 and reads "source" as 0', () => {
    expect(qualityFromPrefs({ res: 'source', fps: 60, text: true })).toEqual({ maxHeight: 0, fps: 30 });
    expect(qualityFromPrefs({ res: '720', fps: 60 })).toEqual({ maxHeight: 720, fps: 60 });
  });

  it('the summary names the limits in both languages', () => {
    setLang('ru');
    expect(localize(qualitySummary({ res: '1440', fps: 60, text: true }))).toMatch(/^Получится 1440p · 30 к\/с, не больше 3 Мбит\/с\./);
    setLang('en');
    expect(localize(qualitySummary({ res: 'source', fps: 30 }))).toMatch(/^You’ll stream native · 30 fps, at most 6 Mbps\./);
  });

  it.each([
    [1, false, '1 экран найден'],
    [3, false, '3 экрана найдено'],
    [5, true, '5 окон найдено'],
    [21, true, '21 окно найдено'],
  ])('%i (windows %s) reads %s', (n, windows, text) => {
    setLang('ru');
    expect(localize(countText(n, windows))).toBe(text);
  });
});

describe('source lists', () => {
  const source = (id: number, title: string, window: boolean): Source => ({
    id, title, window, width: 1920, height: 1080, primary: false, backend: 'x11', thumb: null, live: false,
  });
  const screens: Source[] = [source(1, 'A', false), source(2, 'B', false)];

  it('are kept for two minutes and the thumbnails come four at a time, a failing one left out', async () => {
    let t = 0;
    let running = 0;
    let most = 0;
    const many = Array.from({ length: 9 }, (_, i) => source(i, `W${i}`, true));
    const lists = createSourceLists(
      {
        screenSources: async (window, thumbs) => {
          expect(thumbs).toBe(false);
          return structuredClone(window ? many : screens);
        },
        screenThumb: async (_w, id) => {
          running += 1;
          most = Math.max(most, running);
          await new Promise((r) => setTimeout(r, 1));
          running -= 1;
          if (id === 3) throw new Error('gone');
          return `data:image/jpeg;base64,${String(id)}`;
        },
      },
      () => t,
    );
    expect(lists.cached(true)).toBeNull();
    const got = await lists.fetch(true, () => {});
    expect(most).toBe(4);
    expect(got.filter((s) => s.thumb).length).toBe(8);
    expect(got[3].thumb).toBeNull();
    t = LIST_KEEP_MS - 1;
    expect(lists.cached(true)).toHaveLength(9);
    t = LIST_KEEP_MS;
    expect(lists.cached(true)).toBeNull();
  });

  it('preselect the first source not shared already', () => {
    expect(preselect(screens, ['A'])?.id).toBe(2);
    expect(preselect(screens, ['A', 'B'])?.id).toBe(1);
    expect(preselect([], [])).toBeNull();
  });
});

describe('stream information', () => {
  const stats: ShareStats = {
    sid: 'TR_a', direction: 'send', requested_height: 0, requested_fps: 30, content: 'detail',
    capture_width: 1920, capture_height: 1080, capture_frames: 300,
    display: [{ width: 480, height: 270, fps: 7.96, frames: 80, jpeg_quality: 72, encode_ms: 1.234 }],
    layers: [{
      direction: 'send', rid: 'h', width: 1920, height: 1080, fps: 29.97, bitrate: 2_000_000, target_bitrate: null,
      codec: 'video/H264', implementation: '', hardware: false, limitation: 'cpu', scalability_mode: '',
      frames: 10, bytes: 100, encode_ms: null, packets_lost: null,
    }],
    available_encoders: ['Auto', 'Software', 'PreEncoded'],
  };

  it('reads one decimal and a dash for what is missing', () => {
    expect(num(1.26)).toBe('1.3');
    expect(num(null)).toBe('—');
    expect(num(Number.NaN)).toBe('—');
    expect(joined('a', ['б', 'b'])).toEqual(['a · б', 'a · b']);
  });

  it('lists the share, each layer, each delivery and the drawing in this window', () => {
    setLang('en');
    const sections = infoSections(stats, [{ width: 480, height: 270, frames: 5, fps: 8 }]);
    const text = sections.map((s) => [localize(s.title), ...s.rows.map((r) => `${localize(r.label)}: ${localize(r.value)}`)]);
    expect(text[0]).toEqual(['Stream', 'Direction: Sending', 'Requested: Source · 30 fps', 'Capture: 1920 × 1080']);
    expect(text[1]).toEqual([
      'Network video stream', 'Frame: 1920 × 1080 · 30 fps · h', 'Bitrate: 2.0 Mbps', 'Codec: video/H264',
      'Encoder: Name not reported', 'Encoder target: —', 'Quality limitation: CPU limited', 'Frame encode time: —',
    ]);
    expect(text[2]).toEqual(['UI delivery', 'Frame: 480 × 270 · 8 fps', 'Frame preparation: 1.2 ms']);
    expect(text[3]).toEqual(['Rendering in this window', 'Frame: 480 × 270 · 8 fps']);
  });

  it('a received stream shows its decoder and lost packets, and no share rows', () => {
    setLang('en');
    const received = { ...stats, direction: 'receive', requested_height: null, requested_fps: null, capture_width: null, capture_height: null,
      layers: [{ ...stats.layers[0], direction: 'receive', rid: '', packets_lost: 3, implementation: 'libav' }], display: [] };
    const text = infoSections(received, []).map((s) => s.rows.map((r) => `${localize(r.label)}: ${localize(r.value)}`));
    expect(text[0]).toEqual(['Direction: Receiving']);
    expect(text[1]).toContain('Decoder: libav');
    expect(text[1]).toContain('Packets lost: 3');
    expect(isShareStats(null)).toBe(false);
    expect(isShareStats({})).toBe(false);
    expect(isShareStats(received)).toBe(true);
  });
});
