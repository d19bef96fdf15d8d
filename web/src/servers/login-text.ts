// The login a user is known by to others, as friends type it to find them.
import { DEFAULT_SERVER_NAME } from '../invites/invites';

/** The local part alone on the default homeserver, otherwise the whole id without its leading "@". */
export function loginText(userId: string): string {
  const bare = userId.replace(/^@/, '');
  const colon = bare.indexOf(':');
  return colon >= 0 && bare.slice(colon + 1) === DEFAULT_SERVER_NAME ? bare.slice(0, colon) : bare;
}
