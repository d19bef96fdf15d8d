// The rows of the stream information dialog, from `brelk_stream_stats` and the window's own drawing.
import type { ShareStats } from '../bridge/records';
import type { Text } from '../lib/lang.svelte';
import type { RenderFigures } from './render-stats';

export type { ShareStats };

export interface InfoRow {
  label: Text;
  value: Text;
}

export interface InfoSection {
  title: Text;
  rows: InfoRow[];
}

const DASH = '—';

/** One decimal at most; missing or not finite numbers are a dash. */
export function num(value: number | null | undefined): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DASH;
  return String(Math.round(value * 10) / 10);
}

const size = (w: number | null | undefined, h: number | null | undefined) =>
  typeof w === 'number' && typeof h === 'number' && w > 0 && h > 0 ? `${w} × ${h}` : DASH;

const mbps = (bits: number | null | undefined): Text =>
  typeof bits === 'number' && Number.isFinite(bits) ? [`${(bits / 1e6).toFixed(1)} Мбит/с`, `${(bits / 1e6).toFixed(1)} Mbps`] : DASH;

const fps = (v: number | null | undefined): Text => (num(v) === DASH ? DASH : [`${num(v)} к/с`, `${num(v)} fps`]);

const ms = (v: number | null | undefined): Text => (num(v) === DASH ? DASH : [`${num(v)} мс`, `${num(v)} ms`]);

/** Texts joined with " · ", each language with its own parts. */
export function joined(...parts: Text[]): Text {
  const side = (i: 0 | 1) => parts.map((p) => (typeof p === 'string' ? p : p[i])).join(' · ');
  return parts.every((p) => typeof p === 'string') ? side(0) : [side(0), side(1)];
}

export function limitationText(reason: string | null): Text {
  switch (reason) {
    case 'cpu':
      return ['Процессор не успевает', 'CPU limited'];
    case 'bandwidth':
      return ['Ограничение сети', 'Bandwidth limited'];
    case 'none':
      return ['Нет ограничений кодировщика', 'No encoder limitation'];
    case 'other':
      return ['Другое ограничение', 'Other limitation'];
    default:
      return DASH;
  }
}

/** A usable statistics answer: an object with the record's arrays. */
export function isShareStats(value: unknown): value is ShareStats {
  return (
    typeof value === 'object' && value !== null && 'layers' in value && Array.isArray(value.layers) &&
    'display' in value && Array.isArray(value.display)
  );
}

export function infoSections(stats: ShareStats, rendering: RenderFigures[]): InfoSection[] {
  const sending = stats.direction === 'send';
  const head: InfoRow[] = [{ label: ['Направление', 'Direction'], value: sending ? ['Отправка', 'Sending'] : ['Приём', 'Receiving'] }];
  if (stats.requested_fps !== null || stats.capture_width !== null) {
    const height: Text = stats.requested_height ? `${stats.requested_height}p` : ['Исходное', 'Source'];
    head.push({ label: ['Выбрано', 'Requested'], value: joined(height, fps(stats.requested_fps)) });
    head.push({ label: ['Захват', 'Capture'], value: size(stats.capture_width, stats.capture_height) });
  }
  const sections: InfoSection[] = [{ title: ['Трансляция', 'Stream'], rows: head }];
  for (const layer of stats.layers) {
    const send = layer.direction === 'send';
    const frame = joined(size(layer.width, layer.height), fps(layer.fps), ...(layer.rid ? [layer.rid] : []));
    const rows: InfoRow[] = [
      { label: ['Кадр', 'Frame'], value: frame },
      { label: ['Битрейт', 'Bitrate'], value: mbps(layer.bitrate) },
      { label: ['Кодек', 'Codec'], value: [layer.codec, layer.scalability_mode].filter(Boolean).join(' · ') || DASH },
      {
        label: send ? ['Кодировщик', 'Encoder'] : ['Декодировщик', 'Decoder'],
        value: layer.implementation || ['Не сообщает название', 'Name not reported'],
      },
    ];
    if (send) {
      rows.push({ label: ['Цель кодировщика', 'Encoder target'], value: mbps(layer.target_bitrate) });
      rows.push({ label: ['Ограничение качества', 'Quality limitation'], value: limitationText(layer.limitation) });
      rows.push({ label: ['Кодирование кадра', 'Frame encode time'], value: ms(layer.encode_ms) });
    } else {
      rows.push({ label: ['Потерянные пакеты', 'Packets lost'], value: num(layer.packets_lost) });
    }
    sections.push({ title: ['Сетевой видеопоток', 'Network video stream'], rows });
  }
  for (const d of stats.display) {
    sections.push({
      title: ['Доставка в интерфейс', 'UI delivery'],
      rows: [
        { label: ['Кадр', 'Frame'], value: joined(size(d.width, d.height), fps(d.fps)) },
        { label: ['Подготовка кадра', 'Frame preparation'], value: ms(d.encode_ms) },
      ],
    });
  }
  for (const r of rendering) {
    sections.push({
      title: ['Отрисовка в этом окне', 'Rendering in this window'],
      rows: [{ label: ['Кадр', 'Frame'], value: joined(size(r.width, r.height), fps(r.fps)) }],
    });
  }
  return sections;
}
