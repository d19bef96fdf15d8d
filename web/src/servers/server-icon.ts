// A server icon the user picks: refused over 8 MB, then cut to a circle in the picture editor.
import { requestCrop } from '../crop/crop.svelte';
import { tr } from '../lib/lang.svelte';
import { showToast } from '../stores/toasts';

const ICON_MAX_BYTES = 8 * 1024 * 1024;
export const ICON_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif';

/** The cropped icon of the input's file; null when there is none, it is too large or the user cancels. */
export async function pickServerIcon(input: HTMLInputElement): Promise<File | null> {
  const file = input.files?.[0];
  input.value = '';
  if (!file) return null;
  if (file.size > ICON_MAX_BYTES) {
    showToast('error', tr('Файл больше 8 МБ', 'The file is over 8 MB'));
    return null;
  }
  const url = URL.createObjectURL(file);
  try {
    return await requestCrop({ url, file, name: file.name, type: file.type, title: tr('Значок сервера', 'Server icon') });
  } finally {
    URL.revokeObjectURL(url);
  }
}
