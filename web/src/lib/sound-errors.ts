// The sound server's failures in the page's language, and a device it no longer has. The back end words them in either language (its
// availability check in Russian, the audio layer in English), so the known kinds are recognised in both
// and said anew; the back end's own words stay as the detail.
import { tr } from './lang.svelte';

export interface SoundProblem {
  /** What the page says, in its language. */
  text: string;
  /** The back end's text when `text` says it anew, else empty. */
  detail: string;
}

type Pair = readonly [string, string];

const KINDS: readonly { says: (lower: string) => boolean; text: Pair }[] = [
  { says: (l) => l.includes('звуковой сервер не ответил'), text: ['звуковой сервер не ответил', 'the sound server didn’t answer'] },
  {
    says: (l) => l.includes('sound server connection lost'),
    text: ['связь со звуковым сервером прервалась', 'the connection to the sound server was lost'],
  },
  // The server's word for a device that went (unplugged, or renamed since it was chosen).
  { says: (l) => l.includes('no such entity'), text: ['выбранное устройство не найдено', 'selected device not found'] },
  {
    says: (l) => l.includes('звуковой сервер недоступен') || l.includes('sound server'),
    text: ['звуковой сервер недоступен', 'the sound server isn’t available'],
  },
];

export function soundProblem(raw: string): SoundProblem {
  const kind = KINDS.find((k) => k.says(raw.toLowerCase()));
  return kind ? { text: tr(kind.text[0], kind.text[1]), detail: raw } : { text: raw, detail: '' };
}

/** The problem as an error line of its own: a text said anew starts with a capital. */
export function soundProblemLine(raw: string): SoundProblem {
  const p = soundProblem(raw);
  return p.detail ? { ...p, text: p.text[0].toUpperCase() + p.text.slice(1) } : p;
}
