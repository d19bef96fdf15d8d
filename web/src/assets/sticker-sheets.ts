// Built-in sticker sheets by the source path the sticker packs use
// ("../assets/stickers/" + name + ".webp").
const sheets = import.meta.glob('./stickers/*.webp', { eager: true, query: '?url', import: 'default' }) as Record<string, string>;

export function stickerSheetUrl(source: string): string | undefined {
  const m = /stickers\/([\w-]+)\.webp$/.exec(source);
  return m ? sheets[`./stickers/${m[1]}.webp`] : undefined;
}
