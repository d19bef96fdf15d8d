// Pictures of profiles (banners, one's own avatar file) fetched once per page and shown through object URLs.
import { backend } from '../bridge/backend';

const urls = new Map<string, Promise<string>>();

/** A URL the page can show for a profile picture's `mxc://` file; a failed fetch is forgotten so a later view retries. */
export function mediaUrl(mxc: string, fetchBytes: (mxc: string) => Promise<Uint8Array> = backend.soundBytes): Promise<string> {
  let url = urls.get(mxc);
  if (!url) {
    url = fetchBytes(mxc).then((bytes) => URL.createObjectURL(new Blob([bytes.slice()])));
    url.catch(() => urls.delete(mxc));
    urls.set(mxc, url);
  }
  return url;
}
