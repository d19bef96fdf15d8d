import { invoke } from './transport';

/** The program's version as the shell reports it ("0.5.14"). */
export async function getVersion(): Promise<string> {
  return String(await invoke('shell_app_version'));
}
