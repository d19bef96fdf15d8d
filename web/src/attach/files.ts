// What a message's attachment is, read from the snapshot's file object.
import type { ChatMessage } from '../chat/timeline';

export const SPOILER_PREFIX = 'SPOILER_';

export interface AttachmentFile {
  name: string;
  kind: 'image' | 'video' | 'audio' | 'file';
  mime: string;
  bytes: number;
  w: number | null;
  h: number | null;
  duration: number | null;
  waveform: number[] | null;
  voice: boolean;
  note: boolean;
  sticker: boolean;
  album: string | null;
  progress: number | null;
}

const KINDS = ['image', 'video', 'audio', 'file'] as const;
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** The attachment of a message in typed form, or null for a message without one. */
export function attachmentOf(m: Pick<ChatMessage, 'file'>): AttachmentFile | null {
  const f = m.file;
  if (!f || typeof f !== 'object') return null;
  const kind = KINDS.find((k) => k === f.kind) ?? 'file';
  const waveform = Array.isArray(f.waveform) ? f.waveform.map((v) => num(v) ?? 0) : null;
  return {
    name: typeof f.name === 'string' ? f.name : '',
    kind,
    mime: typeof f.mime === 'string' ? f.mime : '',
    bytes: num(f.bytes) ?? num(f.size) ?? 0,
    w: num(f.w),
    h: num(f.h),
    duration: num(f.duration),
    waveform,
    voice: f.voice === true,
    note: f.note === true,
    sticker: f.sticker === true,
    album: typeof f.album === 'string' && f.album ? f.album : null,
    progress: num(f.progress),
  };
}

export const isSpoilerName = (name: string): boolean => name.startsWith(SPOILER_PREFIX);

/** The name as shown: without the spoiler prefix. */
export const shownName = (name: string): string => (isSpoilerName(name) ? name.slice(SPOILER_PREFIX.length) : name);

/** The name a file marked as a spoiler goes out under. */
export const spoilerName = (name: string): string => (isSpoilerName(name) ? name : SPOILER_PREFIX + name);

/** How a received attachment is drawn. */
export type AttachmentView = 'image' | 'note' | 'video' | 'voice' | 'audio' | 'file';

export function viewOf(file: AttachmentFile): AttachmentView {
  if (file.kind === 'image') return 'image';
  if (file.kind === 'video') return file.note ? 'note' : 'video';
  if (file.voice) return 'voice';
  if (file.kind === 'audio') return 'audio';
  return 'file';
}
