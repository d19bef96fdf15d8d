// What short links lead to, asked once per code for every invite card of the page.
import { backend } from '../bridge/backend';
import { INVITE_WEB_HOST, type LinkInfo } from './invites';

type Entry = 'loading' | 'fail' | LinkInfo;
const cache = new Map<string, Entry>();
const waiting = new Map<string, Promise<LinkInfo | null>>();

/** The link information of a short code; nothing when it cannot be had. */
export function lookUpShortCode(code: string): Promise<LinkInfo | null> {
  const known = cache.get(code);
  if (known === 'fail') return Promise.resolve(null);
  if (known && known !== 'loading') return Promise.resolve(known);
  const pending = waiting.get(code);
  if (pending) return pending;
  cache.set(code, 'loading');
  const asked = backend
    .linkInfo(`https://${INVITE_WEB_HOST}/t/${code}`)
    .then((answer) => {
      cache.set(code, answer);
      return answer;
    })
    .catch(() => {
      cache.set(code, 'fail');
      return null;
    })
    .finally(() => waiting.delete(code));
  waiting.set(code, asked);
  return asked;
}
