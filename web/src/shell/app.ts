import { invoke } from './transport';

/** The program's version as the shell reports it ("0.5.14"). */
export async function getVersion(): Promise<string> {
  return String(await invoke('plugin:app|version'));
}
