// The built-in sticker packs, page data loaded on first use. Each pack names its pictures on the
// homeserver's media repository and the text that stands for each sticker in messages.
import type { StickerPack } from './stickers';

export interface BuiltinPackData {
  id: string;
  name: [string, string];
  items: { key: string; mxc: string; preview?: string; mxcEn?: string; w?: number; h?: number; text: string }[];
}

export const BUILTIN_PACKS: BuiltinPackData[] = [];

export function builtinPacks(lang: 'ru' | 'en', data: readonly BuiltinPackData[] = BUILTIN_PACKS): StickerPack[] {
  return data.map((p) => ({
    id: p.id,
    name: lang === 'en' ? p.name[1] : p.name[0],
    owner: '',
    mine: false,
    added: true,
    builtin: true,
    items: p.items.map((i) => ({ key: i.key, mxc: i.mxc, preview: i.preview ?? null, mxcEn: i.mxcEn ?? null, w: i.w ?? 384, h: i.h ?? 384, text: i.text })),
  }));
}

/** The built-in pack whose sticker a message text is. */
export function builtinStickerOf(text: string, packs: readonly StickerPack[]): StickerPack | null {
  return packs.find((p) => p.builtin && p.items.some((i) => i.text === text)) ?? null;
}
