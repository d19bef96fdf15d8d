// The GIF media hosts: the same setting the back end's GIF fetch allows. Seven exact hosts (the GIF
// search provider's static and media hosts, two of a second provider, one of a third, one of an
// image-sharing service) and the provider domain whose "media…" hosts all pass.
export const GIF_MEDIA_HOSTS = [
  'static.klipy.com',
  'media.klipy.com',
  'media.tenor.com',
  'c.tenor.com',
  'i.giphy.com',
  'media.giphy.com',
  'i.imgur.com',
] as const;
export const GIF_PROVIDER_DOMAIN = 'giphy.com';

export function isGifMediaHost(host: string): boolean {
  const name = host.replace(/\.+$/, '').toLowerCase();
  if ((GIF_MEDIA_HOSTS as readonly string[]).includes(name)) return true;
  return name.startsWith('media') && name.endsWith(`.${GIF_PROVIDER_DOMAIN}`);
}

const ANIMATION_PATH = /\.(gif|webp|mp4)$/i;

/** An HTTPS address on a GIF media host whose path is an animation (any path on the "media" rule's hosts). */
export function isGifAddress(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.protocol !== 'https:' || !isGifMediaHost(url.hostname)) return false;
  const host = url.hostname.replace(/\.+$/, '').toLowerCase();
  const mediaRule = host.startsWith('media') && host.endsWith(`.${GIF_PROVIDER_DOMAIN}`);
  return mediaRule || ANIMATION_PATH.test(url.pathname);
}

/** A message that is only a GIF address shows as the animation. */
export function gifMessageUrl(text: string): string | null {
  const t = text.trim();
  return /^\S+$/.test(t) && isGifAddress(t) ? t : null;
}

/** The blob type of a fetched animation, from its address. */
export function gifBlobType(address: string): string {
  const path = (() => {
    try {
      return new URL(address).pathname.toLowerCase();
    } catch {
      return address.toLowerCase();
    }
  })();
  if (path.endsWith('.mp4')) return 'video/mp4';
  if (path.endsWith('.webp')) return 'image/webp';
  return 'image/gif';
}
