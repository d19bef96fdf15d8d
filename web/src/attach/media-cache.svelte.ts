// The attachments' data URLs, asked of the back end once per message while the page lives; a failed
// load is remembered and not retried. Spoilers the user revealed stay revealed.
import { backend } from '../bridge/backend';

export type Loaded = { state: 'loading' } | { state: 'ready'; url: string } | { state: 'failed'; error: string };

export const loaded = $state<Record<string, Loaded>>({});
export const revealed = $state<Record<string, true>>({});

const pending = new Map<string, Promise<string | null>>();

/** The data URL of a message's attachment, asked of the back end only the first time. */
export function loadAttachment(roomId: string, eventId: string, load: typeof backend.image = backend.image): Promise<string | null> {
  const asked = pending.get(eventId);
  if (asked) return asked;
  loaded[eventId] = { state: 'loading' };
  const promise = load(roomId, eventId).then(
    (url) => {
      const ok = url.startsWith('data:');
      loaded[eventId] = ok ? { state: 'ready', url } : { state: 'failed', error: 'no data' };
      return ok ? url : null;
    },
    (error: unknown) => {
      loaded[eventId] = { state: 'failed', error: String(error) };
      return null;
    },
  );
  pending.set(eventId, promise);
  return promise;
}

export const urlOf = (eventId: string): string | null => {
  const entry = loaded[eventId];
  return entry?.state === 'ready' ? entry.url : null;
};

/** Runs `fn` once the node comes within `margin` pixels of the visible area. */
export function nearView(node: Element, opts: { margin: number; fn: () => void }) {
  if (typeof IntersectionObserver === 'undefined') {
    opts.fn();
    return {};
  }
  const observer = new IntersectionObserver(
    (entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        observer.disconnect();
        opts.fn();
      }
    },
    { rootMargin: `${opts.margin}px` },
  );
  observer.observe(node);
  return { destroy: () => observer.disconnect() };
}
