// Pure rules of the round user picture.
export interface AvatarUser {
  id: string;
  name: string;
  hue: number;
  presence?: 'online' | 'idle' | 'dnd' | 'offline' | string;
  avatar?: string;
  avatarMxc?: string;
}

/** First character of a name without a leading at sign, upper case, a whole code point. */
export function initialOf(name: string): string {
  const rest = name.replace(/^@/, '');
  const cp = rest.codePointAt(0);
  return cp === undefined ? '' : String.fromCodePoint(cp).toUpperCase();
}

export const dotSize = (size: number) => Math.max(8, Math.round(size * 0.3));
export const letterSize = (size: number) => Math.round(size * 0.42);
/** Animated avatars are fetched only for pictures of 20 px and more. */
export const wantsAnimated = (user: AvatarUser, size: number) => !!user.avatarMxc && size >= 20;

export const PRESENCE_COLOUR: Record<string, string> = {
  online: 'var(--zorv-ok)',
  idle: 'var(--zorv-warn)',
  dnd: 'var(--zorv-danger)',
};
