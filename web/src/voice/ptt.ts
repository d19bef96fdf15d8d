// Push-to-transmit on the page: the names of keys and mouse buttons as the back end reads them, how they
// are shown, and a join that hands the key to the new call.
import { backend } from '../bridge/backend';
import { errorText } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { pttKeyOf } from '../prefs/store.svelte';
import { audioUiState } from '../stores/state.svelte';

// The side buttons a key hook can follow: the middle one and the two thumb buttons.
const MOUSE_NAMES: Record<number, string> = { 1: 'Mouse3', 3: 'Mouse4', 4: 'Mouse5' };

/** The name of a pressed key (its physical code), or null for keys that cannot hold a microphone open. */
export function keyNameOf(event: Pick<KeyboardEvent, 'code'>): string | null {
  const code = event.code;
  if (!code || code === 'Escape' || code.startsWith('Meta') || code.startsWith('OS')) return null;
  return code;
}

/** The name of a pressed mouse button, or null for the left and right ones. */
export function mouseNameOf(event: Pick<MouseEvent, 'button'>): string | null {
  return MOUSE_NAMES[event.button] ?? null;
}

/** A key or button name as people read it on a key cap. */
export function keyLabel(name: string): string {
  const mouse = /^Mouse(\d)$/i.exec(name);
  if (mouse) return tr(`Мышь ${mouse[1]}`, `Mouse ${mouse[1]}`);
  const letter = /^Key([A-Z])$/.exec(name) ?? /^Digit(\d)$/.exec(name);
  if (letter) return letter[1];
  const numpad = /^Numpad(\d)$/.exec(name);
  if (numpad) return `Num ${numpad[1]}`;
  const side = /^(Shift|Control|Alt)(Left|Right)$/.exec(name);
  if (side) return `${side[1] === 'Control' ? 'Ctrl' : side[1]}${side[2] === 'Right' ? tr(' справа', ' right') : ''}`;
  if (name === 'Space') return tr('Пробел', 'Space');
  if (name === 'Backquote') return '`';
  return name;
}

/** Joins a voice channel; in push-to-transmit mode the call starts muted and follows the key. */
export async function joinVoiceChannel(channelId: string): Promise<void> {
  const key = pttKeyOf();
  await backend.joinVoice(channelId, null, null, key !== null);
  if (key === null) return;
  audioUiState.pttError = '';
  try {
    await backend.ptt(key);
  } catch (err) {
    audioUiState.pttError = errorText(err);
  }
}
