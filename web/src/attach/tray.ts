// The composer's attachment tray without the page: which added files it takes, the names of pasted
// files, the album id of a batch and the one-by-one sending of the attached files.
import type { Lang } from '../lib/lang.svelte';
import { formatSize } from '../lib/format';
import { spoilerName } from './files';

export const TRAY_MAX = 10;
export const LONG_PASTE_CHARS = 4000;
export const LONG_TEXT_CHARS = 30_000;
export const TOO_BIG_TOAST_MS = 9000;
export const TRAY_FULL_TOAST_MS = 3500;

export interface TrayFile {
  name: string;
  type: string;
  size: number;
}

export interface TrayItem<F extends TrayFile = TrayFile> {
  id: number;
  file: F;
  /** An object URL for images, empty otherwise. */
  preview: string;
  spoiler: boolean;
}

export interface AddPlan<F> {
  accepted: F[];
  /** Files over the server's limit, each with its own toast; they do not count. */
  tooBig: F[];
  /** The tray filled up: the rest were left out. */
  full: boolean;
}

/** Which of `files` go into a tray that holds `held` items, given the server's limit (0: unknown). */
export function planAdd<F extends TrayFile>(files: readonly F[], held: number, limit: number): AddPlan<F> {
  const plan: AddPlan<F> = { accepted: [], tooBig: [], full: false };
  for (const file of files) {
    if (limit > 0 && file.size > limit) {
      plan.tooBig.push(file);
      continue;
    }
    if (held + plan.accepted.length >= TRAY_MAX) {
      plan.full = true;
      break;
    }
    plan.accepted.push(file);
  }
  return plan;
}

export function tooBigText(file: TrayFile, limit: number, lang: Lang): string {
  const size = formatSize(file.size, lang);
  const max = formatSize(limit, lang);
  return lang === 'en'
    ? `“${file.name}” is ${size} — too big. The limit is ${max}.`
    : `«${file.name}» — ${size}: слишком большой. Можно до ${max}.`;
}

const two = (n: number) => String(n).padStart(2, '0');

/** The name and type a pasted file gets when the clipboard gave it none or a generic one. */
export function pastedFileName(file: { name?: string; type?: string }, now: Date, lang: Lang): { name: string; type: string } {
  const type = file.type || 'image/png';
  const name = file.name ?? '';
  if (name && name !== 'image.png' && name !== 'image.jpg') return { name, type };
  const stamp =
    `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-` +
    `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  let sub = type.split('/')[1]?.split(';')[0] || 'png';
  if (sub === 'jpeg') sub = 'jpg';
  return { name: `${lang === 'en' ? 'screenshot' : 'снимок'}-${stamp}.${sub}`, type };
}

/** The file a long pasted or typed text can be sent as. */
export function longTextFileName(now: Date, lang: Lang): string {
  const stamp = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-${two(now.getHours())}-${two(now.getMinutes())}`;
  return `${lang === 'en' ? 'text' : 'текст'}-${stamp}.txt`;
}

export const isImageType = (type: string): boolean => type.startsWith('image/');

/** The album id of a batch: 10 base-36 characters when more than one attachment is an image. */
export function albumIdFor(files: readonly TrayFile[], random: () => number = Math.random): string | null {
  if (files.filter((f) => isImageType(f.type)).length < 2) return null;
  let id = '';
  for (let i = 0; i < 10; i++) id += Math.floor(random() * 36).toString(36);
  return id;
}

const COMPRESSIBLE = new Set(['image/jpeg', 'image/png', 'image/webp', 'image/heic', 'image/heif']);
export const isCompressible = (type: string): boolean => COMPRESSIBLE.has(type);

/** Compression is on unless the page setting says "0". */
export const compressionOn = (stored: string | null): boolean => stored !== '0';

export interface BatchDeps<F extends TrayFile> {
  compress: (file: F) => Promise<F>;
  rename: (file: F, name: string) => F;
  sendFile: (file: F, extra: Record<string, unknown> | null, replyTo: string | null) => Promise<unknown>;
}

export interface BatchResult<F extends TrayFile> {
  sent: number;
  /** The item that failed and every item after it, to go back to the tray; empty when all went out. */
  left: TrayItem<F>[];
  error: unknown;
}

/** Sends the tray's items one by one in order; only the first one sent carries the reply. */
export async function sendBatch<F extends TrayFile>(
  items: readonly TrayItem<F>[],
  opts: { compress: boolean; replyTo: string | null; random?: () => number },
  deps: BatchDeps<F>,
): Promise<BatchResult<F>> {
  const album = albumIdFor(items.map((i) => i.file), opts.random);
  let replyTo = opts.replyTo;
  let sent = 0;
  for (let index = 0; index < items.length; index++) {
    const item = items[index];
    try {
      let file = item.file;
      if (opts.compress && isCompressible(file.type)) file = await deps.compress(file);
      if (item.spoiler && spoilerName(file.name) !== file.name) file = deps.rename(file, spoilerName(file.name));
      const extra = album && isImageType(file.type) ? { album } : null;
      await deps.sendFile(file, extra, replyTo);
      replyTo = null;
      sent++;
    } catch (error) {
      return { sent, left: items.slice(index), error };
    }
  }
  return { sent, left: [], error: null };
}
