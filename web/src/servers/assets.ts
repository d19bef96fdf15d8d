// The server's emoji, stickers and sounds as the settings list and add them.
import type { ServerEmoji, ServerSticker, ServerView, SoundEntry } from '../bridge/records';
import { serverAllows } from './moderation';

export type EmojiEntry = ServerEmoji;
export type StickerEntry = ServerSticker;
export type { SoundEntry };

export const EMOJI_NAME_MAX = 32;
export const EMOJI_ACCEPT = 'image/png,image/gif,image/webp,image/jpeg';
export const STICKER_ACCEPT = 'image/png,image/gif,image/webp';
export const MAX_SOUNDS = 24;
export const FALLBACK_IMAGE_TYPE = 'image/png';
export const DEFAULT_STICKER_SIZE = 256;

// Entries an older record carries without their names are left out.
const named = <T>(list: T[] | undefined, ...keys: (keyof T)[]): T[] =>
  (list ?? []).filter((e) => !!e && keys.every((k) => typeof e[k] === 'string'));

export const serverEmoji = (server: ServerView | null | undefined): EmojiEntry[] => named(server?.emoji, 'name', 'mxc');
export const serverStickers = (server: ServerView | null | undefined): StickerEntry[] => named(server?.stickers, 'mxc');
export const serverSounds = (server: ServerView | null | undefined): SoundEntry[] => named(server?.sounds, 'id', 'mxc');

/** Emoji, stickers and sounds are managed by those who may manage channels. */
export const canManageAssets = (server: ServerView | null | undefined): boolean => serverAllows(server, 'channels');

const CYRILLIC: Record<string, string> = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'e', ж: 'zh', з: 'z', и: 'i', й: 'y', к: 'k', л: 'l', м: 'm',
  н: 'n', о: 'o', п: 'p', р: 'r', с: 's', т: 't', у: 'u', ф: 'f', х: 'h', ц: 'c', ч: 'ch', ш: 'sh', щ: 'sch', ъ: '',
  ы: 'y', ь: '', э: 'e', ю: 'yu', я: 'ya',
};

/** A typed or file name as an emoji name: lower case, Cyrillic spelled in Latin, other runs as one "_". */
export function emojiNameFromText(text: string): string {
  const latin = [...text.toLowerCase()].map((c) => CYRILLIC[c] ?? c).join('');
  return latin.replace(/[^a-z0-9_]+/g, '_').replace(/_+/g, '_').slice(0, EMOJI_NAME_MAX);
}

export const trimUnderscores = (name: string): string => name.replace(/^_+|_+$/g, '');

/** The page asks for a letter too, so names of digits and "_" alone are not offered. */
export function emojiNameReady(name: string): boolean {
  const bare = trimUnderscores(name);
  return bare.length >= 2 && bare.length <= EMOJI_NAME_MAX && /^[a-z0-9_]+$/.test(bare) && /[a-z]/.test(bare);
}

/** A file's name without its extension. */
export const baseName = (fileName: string): string => fileName.replace(/\.[^.]*$/, '');
