// The last checks before a sound goes up to the server, and what the add form uploads.
import type { FileLike } from '../bridge/backend';
import { tr } from '../lib/lang.svelte';
import { baseName } from '../servers/assets';
import { encodeWav, needsReencode, SAMPLE_RATE, SOUND_FILE_MAX, SOUND_LENGTH_MAX_S, type DecodedClip } from './soundboard';

export const SOUND_NAME_MAX = 32;
export const DEFAULT_SOUND_EMOJI = '🔊';
export const SOUND_EMOJI = ['🔊', '🎉', '😂', '😅', '👏', '🚀', '💀', '🔥', '🥁', '📯'] as const;

export interface SoundFile extends FileLike {
  name: string;
  type: string;
  size: number;
}

export interface AddSoundDeps {
  decode: (bytes: Uint8Array, rate: number) => Promise<DecodedClip>;
  upload: (serverId: string, file: SoundFile, name: string, emoji: string) => Promise<void>;
  reload: () => Promise<void>;
}

/** Refuses files over 1 MB, files that do not decode and sounds over 5 s, then uploads. */
export async function addSound(deps: AddSoundDeps, serverId: string, file: SoundFile, name: string, emoji: string): Promise<void> {
  if (file.size > SOUND_FILE_MAX) throw new Error(tr('Файл больше 1 МБ', 'The file is over 1 MB'));
  let clip: DecodedClip;
  try {
    clip = await deps.decode(new Uint8Array(await file.arrayBuffer()), SAMPLE_RATE);
  } catch {
    throw new Error(tr('Это не звуковой файл (подойдут mp3, ogg, wav)', 'Not an audio file (mp3, ogg or wav work)'));
  }
  const seconds = (clip.channels[0]?.length ?? 0) / clip.rate;
  if (seconds > SOUND_LENGTH_MAX_S) {
    const shown = seconds.toFixed(1);
    throw new Error(tr(`Звук длиннее 5 секунд (${shown} с)`, `The sound is longer than 5 seconds (${shown} s)`));
  }
  const label = name.trim() || baseName(file.name).slice(0, SOUND_NAME_MAX);
  await deps.upload(serverId, file, label, emoji || DEFAULT_SOUND_EMOJI);
  await deps.reload();
}

export interface FormChoice {
  file: SoundFile;
  clip: DecodedClip | null;
  start: number;
  end: number;
  volume: number;
  name: string;
}

/** The file the form sends: the chosen part rendered as WAV when it was trimmed, turned down, too long
 * or too big, else the chosen file itself. */
export function formUpload(choice: FormChoice): SoundFile {
  const duration = choice.clip ? (choice.clip.channels[0]?.length ?? 0) / choice.clip.rate : 0;
  const reencode =
    choice.clip !== null &&
    needsReencode({ decoded: true, volume: choice.volume, start: choice.start, end: choice.end, duration, size: choice.file.size });
  if (!reencode || !choice.clip) return choice.file;
  const bytes = encodeWav(choice.clip, choice.start, choice.end, choice.volume / 100);
  const name = `${choice.name.trim() || 'sound'}.wav`;
  return { name, type: 'audio/wav', size: bytes.length, arrayBuffer: async () => bytes.slice().buffer };
}
