// A call member's identity in the media room, as the window tests name members to the media-server
// double: the SHA-256 digest of the JSON pair of user id and device id, base64 without padding.
import { createHash } from 'node:crypto';
import { reloadPage } from './program.mjs';

export const callIdentity = (userId, deviceId) =>
  createHash('sha256').update(JSON.stringify([userId, deviceId])).digest('base64').replace(/=+$/, '');

/** The id of the device the program signed in as, read from its devices page; the page is left at `search`. */
export async function ownDevice(window, search = '?lang=en') {
  await reloadPage(window, '', '?scene=settings&page=devices&lang=en');
  const device = await window.until(
    'this device on the devices page',
    'return document.querySelector("[data-page=devices] [data-current=true]")?.dataset.device',
  );
  await reloadPage(window, '', search);
  return device;
}
