// The one crop request of the page: callers ask for a file and get it, or null when the user cancels
// or a new request replaces theirs.
import type { CropRequest } from './crop';

export const cropState = $state<{ request: CropRequest | null }>({ request: null });
let answer: ((file: File | null) => void) | null = null;

export interface CropAsk {
  url: string;
  file: Blob;
  name: string;
  type: string;
  shape?: CropRequest['shape'];
  size?: number;
  aspect?: number;
  title?: string;
  /** Keep GIFs animated and turn videos into animated GIFs. */
  keepAnimation?: boolean;
}

export function requestCrop(ask: CropAsk): Promise<File | null> {
  endCrop(null);
  const animation = ask.keepAnimation ? (ask.type === 'image/gif' ? 'gif' : ask.type.startsWith('video/') ? 'video' : null) : null;
  cropState.request = {
    url: ask.url,
    file: ask.file,
    name: ask.name,
    type: ask.type,
    shape: ask.shape ?? 'circle',
    size: ask.size ?? 512,
    aspect: ask.aspect ?? 1,
    title: ask.title ?? null,
    animation,
  };
  return new Promise((resolve) => (answer = resolve));
}

export function endCrop(file: File | null): void {
  const done = answer;
  answer = null;
  cropState.request = null;
  done?.(file);
}
