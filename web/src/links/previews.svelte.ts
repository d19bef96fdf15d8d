// Link previews, asked of the back end once per address while the page lives, and the sites the user
// allowed to be previewed without asking.
import { backend } from '../bridge/backend';
import type { LinkPreview } from '../bridge/records';
import { readStringList, writeLocal } from '../stores/storage';
import { hostAllowed, rememberHost } from './links';

export type PreviewState = { state: 'loading' } | { state: 'ready'; preview: LinkPreview } | { state: 'failed' };

export const previews = $state<Record<string, PreviewState>>({});
export const allowedHosts = $state<{ list: string[] }>({ list: readStringList('brelk.previewHosts') });

const str = (v: unknown) => (typeof v === 'string' ? v : '');

/** The answer as the card shows it: any missing text empty, the picture only when it is a data: URL. */
export function readPreview(raw: unknown): LinkPreview {
  const r = new Map<string, unknown>(raw && typeof raw === 'object' ? Object.entries(raw) : []);
  const image = str(r.get('image'));
  return { title: str(r.get('title')), desc: str(r.get('desc')), site: str(r.get('site')), image: image.startsWith('data:') ? image : null };
}

export function askPreview(url: string): void {
  if (previews[url]) return;
  previews[url] = { state: 'loading' };
  backend.linkPreview(url).then(
    (raw) => {
      previews[url] = { state: 'ready', preview: readPreview(raw) };
    },
    () => {
      previews[url] = { state: 'failed' };
    },
  );
}

export const isAllowed = (host: string): boolean => hostAllowed(host, allowedHosts.list);

/** The user asked for a preview: it is fetched and the site is previewed by itself from now on. */
export function allowAndAsk(url: string, host: string): void {
  allowedHosts.list = rememberHost(allowedHosts.list, host);
  writeLocal('brelk.previewHosts', JSON.stringify(allowedHosts.list));
  askPreview(url);
}
