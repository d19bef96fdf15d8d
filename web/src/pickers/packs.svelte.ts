// The sticker packs the pickers and the pack view share: the service cache, the built-in packs and the
// pack shown in the pack view.
import { backend } from '../bridge/backend';
import { currentLang } from '../lib/lang.svelte';
import { builtinPacks } from './builtin-packs';
import { PackCache, type StickerPack } from './stickers';

export const packCache = new PackCache({ api: (path, body) => backend.stickerApi(path, body), now: () => Date.now() });

export const packView = $state<{ open: boolean; loading: boolean; pack: StickerPack | null; gone: boolean }>({ open: false, loading: false, pack: null, gone: false });

export const builtins = (): StickerPack[] => builtinPacks(currentLang());

/** Opens the pack view for a pack: built in, or fetched from the service by id. */
export async function openPack(id: string): Promise<void> {
  const builtin = builtins().find((p) => p.id === id);
  Object.assign(packView, { open: true, loading: !builtin, pack: builtin ?? null, gone: false });
  if (builtin) return;
  try {
    const pack = await packCache.pack(id);
    Object.assign(packView, { loading: false, pack, gone: !pack });
  } catch {
    Object.assign(packView, { loading: false, pack: null, gone: true });
  }
}

export function closePack(): void {
  Object.assign(packView, { open: false, loading: false, pack: null, gone: false });
}

/** The pack editor: open for a new pack (null) or an own one. */
export const packEditor = $state<{ open: boolean; pack: StickerPack | null }>({ open: false, pack: null });

export function editPack(pack: StickerPack | null): void {
  packEditor.open = true;
  packEditor.pack = pack;
}

export function closePackEditor(): void {
  packEditor.open = false;
  packEditor.pack = null;
}
